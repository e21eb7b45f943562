// IRecord (ProgID "ZVAdmin.IRecord"): the reports over the visit and activity logs, one page whose
// "Handle" names the report: hits per section, hits per content, member activity totals, views
// and downloads per media file, and operator-billed downloads per service code.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "zv/admin/console.hpp"

namespace zv::admin {

class ITime;

class IRecord final : public IConsole {
public:
    IRecord();

private:
    // Every GET is the report page; the report itself is chosen inside it.
    void DispatchGet() override { ShowReport(); }
    // The reports have no save handler: a POST answers nothing.
    void DispatchPost() override {}

    void ShowReport();
    // The range from the six date parameters; "" when it is usable, else the message that the
    // report shows in place of its rows.
    std::string ReadRange();
    // Sets range value n from its three parameters (the rest of the day at 00:00:00); false when
    // a part is out of range or the parts name no date.
    bool ReadRangeEnd(std::size_t n);

    void ShowStapleRecord(std::string_view problem);
    void ShowContentRecord(std::string_view problem);
    void ShowUserRecord(std::string_view problem);
    void ShowMatterRecord(std::string_view problem);
    void ShowMiscRecord();

    struct Heading {
        std::string_view width;
        std::string_view text;
    };
    // A ranking report: the place and `title` headings and those of the sums, the rows `query`
    // selects (the problem in their place), the row count's row when there is a total, the range
    // rows and the buttons.
    void ShowRankingReport(std::string_view title, std::initializer_list<Heading> sums,
                           std::string_view problem, const std::function<std::string()>& query,
                           std::optional<int16_t> total = std::nullopt);

    void ShowDateSelects(std::size_t n);
    // The "起始时间" and "结束时间" rows; the label spans label_span columns, the selects span
    // select_span (1 writes no colspan).
    void ShowRangeRows(int label_span, int select_span);
    void ShowButtons(int span);
    void ShowTotalRow(int label_span, int input_span, int16_t total);
    void ShowProblemRow(std::string_view problem, int span);
    // Ranked rows of (title, sum...) from the statement: the place, the title, each sum
    // right-aligned.
    void ShowRankedRows(const std::string& sql, int sums);

    std::string Startime() const;
    std::string Stoptime() const;
    // "Total" as the content and media reports read it: 50 when it gives 0 or less.
    int16_t ReadTotal() const;
    int32_t GetVisitCount() const;

    std::array<std::shared_ptr<ITime>, 2> range_;
};

}  // namespace zv::admin
