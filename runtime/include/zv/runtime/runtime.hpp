// IRuntime: the kernel object of one server page (settings, product information, site paths,
// plain Application entries; the database, rows and visitor memory hang off it too).
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "zv/platform/db.hpp"
#include "zv/platform/host.hpp"
#include "zv/platform/variant.hpp"
#include "zv/runtime/export.hpp"

namespace zv::platform::xml {
class Document;
}

namespace zv::runtime {

class IMemroy;
class ITable;

// Registers the kernel's ProgIDs ("ZVRuntime.IRuntime", ...) with the host.
ZV_RUNTIME_API void RegisterClasses();

class ZV_RUNTIME_API IRuntime : public platform::Object, public platform::PageObject {
public:
    IRuntime();
    ~IRuntime() override;

    void OnStartPage(const platform::ScriptingContext& context) override;
    void OnEndPage() override;

    // The visitor memory created at page setup.
    std::shared_ptr<IMemroy> Memory() const { return memory_; }

    // A path beginning with "/" as it is; any other with the site's home path ("Zavio.Home") before
    // it.
    std::string PathName(std::string_view path) const;
    // The physical path of PathName(path) under the site root.
    std::string MapPath(std::string_view path) const;

    // Plain Application entries, without expiry.
    platform::Variant Cache(std::string_view name) const;
    void SetCache(std::string_view name, platform::Variant value);

    // Settings of config/config.xml: the element's text, the empty value when the key has none;
    // "AllowAttach" is composed of the four allowed-extension lists.
    platform::Variant Config(std::string_view key) const;
    // Changes the shared document at once; this page saves the file when it ends.
    void SetConfig(std::string_view key, const platform::Variant& value);

    // Product information by key (case-sensitive); "" for an unknown key.
    std::string Env(std::string_view key) const;

    // The page's connection object (none before the page's first query). Setting it replaces
    // the object only: the connected flag stays as it was.
    const platform::db::ConnectionPtr& ActiveConnection() const noexcept;
    void SetActiveConnection(platform::db::ConnectionPtr connection);
    // True while the page's connection is open.
    bool Connect() const noexcept;
    // Statements run through Execute on this page.
    int32_t Count() const noexcept { return count_; }
    // Runs the SQL text on the page's connection (opened on the first query from
    // "Zavio.Connection"), katakana escaped; options -1 for queries, 129 for statements without
    // rows (nothing returned). Database errors leave as ComError.
    platform::db::RecordsetPtr Execute(std::string_view sql, platform::Variant* affect = nullptr,
                                       int32_t options = platform::db::kOptionUnspecified);

    // A new row of the named table holding the schema defaults.
    std::shared_ptr<ITable> Table(std::string_view name) const;
    // The table's column definitions from "Zavio.Table", the empty value for an unknown table.
    platform::Variant TableX(std::string_view name) const;

private:
    void ResetConnectionState() noexcept;
    void CloseConnection() noexcept;
    void InitPage();
    void EndPage() noexcept;
    void LoadConfig();
    void LoadProductInfo();
    void SaveConfig() noexcept;

    std::shared_ptr<platform::xml::Document> config_;
    bool config_changed_ = false;
    std::shared_ptr<IMemroy> memory_;
    std::array<std::pair<std::string, std::string>, 14> product_info_;
    bool started_ = false;
    int32_t count_ = 0;
};

// Every "||" collapsed, repeatedly, to "|": the general form replaces search by replacement until
// no search text is left (the replacement must not contain the search text).
ZV_RUNTIME_API std::string ReplaceAll(std::string_view text, std::string_view search,
                                      std::string_view replacement);

}  // namespace zv::runtime
