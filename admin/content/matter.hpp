// IMatter (ProgID "ZVAdmin.IMatter"): the media library: the list, import, editing, removal, making
// contents from media items.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "zv/admin/console.hpp"

namespace zv::admin {

// The passes of an import over one folder, in their order: JAR packages with their descriptors,
// videos and software with their previews, pictures and ring tones, texts.
enum class ImportPass { kJar, kVideoSoft, kImageRing, kText };

class IMatter final : public IConsole {
public:
    IMatter();

    // Stores a media item that the site's own pages made (the row's columns filled in).
    void AddMatter(const std::shared_ptr<runtime::ITable>& matter);

private:
    void DispatchGet() override;
    void DispatchPost() override;
    std::string_view UnmatchedAnswer() const override { return "未知请求"; }

    // The library page, its list fragment and the edit window of one item.
    void ShowMainPage() override;
    void ShowListPanel();
    void ShowImportForm();
    void ShowList();
    void ShowModifyForm();

    // Removes one item within the administrator's reach with its files, and detaches it from the
    // contents that name it.
    void RemoveMatter(int32_t id);
    void ImportMatter();
    void ChangeSelected();
    void RemoveSelected();
    void SaveModify();
    void MakeSelectedContents();
    void ClearMatterCache();

    // One content in the section for an item (mark 0 for none) or a text, with the attached
    // item at place; false, making nothing, unless the section exists and is an ordinary one.
    bool InsertContentRow(const runtime::ITable& staple, std::string_view title, int32_t mark,
                          std::string_view text, int32_t place);

    // The import's steps; the run holds the posted choices, the counters and the progress.
    struct ImportRun;
    void ImportTempRoot(const runtime::ITable& staple, ImportRun& run);
    std::string ImportFolderPass(const runtime::ITable& staple, ImportPass pass,
                                 const std::string& folder, bool per_file, ImportRun& run);
    void ImportTempFolders(const runtime::ITable& staple, ImportRun& run);
    void ImportUploadedFiles(const runtime::ITable& staple, ImportRun& run);
    void ImportRemoteFile(const runtime::ITable& staple, ImportRun& run);
};

}  // namespace zv::admin
