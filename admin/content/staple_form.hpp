// The pieces of the section forms that the section page's creation forms and the edit window
// share: the label and field rows, the inputs, and the paging, order and access rows.
#pragma once

#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "zv/shared/translate.hpp"

namespace zv::runtime {
class ITable;
}

namespace zv::admin::staple_form {

inline constexpr std::string_view kRequired = " <font color=\"#FF0000\">*</font>";

std::string Setting(std::string_view key);
// " 支持gif、jpg、png等格式的图片"
std::string ImageHint();

// The rows of a form table: the first row's cells carry the widths.
class FormRows {
public:
    void Row(std::string_view label, const std::string& field);
    // A row whose field cell holds what `write` writes (the template selects).
    template <class F>
    void RowWith(std::string_view label, F&& write) {
        Open(label);
        shared::EchoLine(std::string("        <td") + (first_ ? " width=\"80%\"" : "") + ">");
        write();
        shared::EchoLine("        </td>");
        shared::EchoLine("    </tr>");
        first_ = false;
    }

private:
    void Open(std::string_view label);
    bool first_ = true;
};

struct Choice {
    std::string_view value;
    std::string_view label;
};

// The form posted into the hidden frame, its table and the head row with the form's title.
void BeginForm(std::string_view id, std::string_view action, std::string_view head);

// A text input with the value HTML-encoded.
std::string Text(std::string_view name, std::string_view width, std::string_view value = {});
// A select; the option whose value is `selected` is marked.
std::string Select(std::string_view name, std::span<const Choice> choices,
                   std::string_view extra = {},
                   const std::optional<std::string>& selected = std::nullopt);
std::string Select(std::string_view name, std::initializer_list<Choice> choices,
                   std::string_view extra = {},
                   const std::optional<std::string>& selected = std::nullopt);
std::string Checkbox(std::string_view name, std::string_view extra = {});

inline constexpr Choice kAlign[] = {{"0", "向左对齐"}, {"1", "居中对齐"}, {"2", "向右对齐"}};

// The paging, alignment, count, order and access rows that topics and sections share, filled
// from the row when one is given (else the creation defaults).
void WriteLayoutRows(FormRows& rows, const runtime::ITable* row = nullptr);

// The hidden selects beside a category select: the link pickers, shown when `shown`.
std::string LinkPickers(bool shown = false);

}  // namespace zv::admin::staple_form
