// IBase: the site settings page and its saves.
#include "shell/base.hpp"

#include "shell/answer.hpp"
#include "zv/markup/io.hpp"
#include "zv/shared/translate.hpp"

namespace zv::admin {

IBase::IBase() : IConsole("IBase", "") {}

void IBase::InitRequest() {
    error_ = true;
    message_ = "无错误";
}

void IBase::DispatchPost() {
    OpenReader();
    SaveConfig();
    io_.reset();
}

void IBase::SaveConfig() {
    const int16_t option = shared::ToInt(platform::Variant(Reader().QueryString("Option", 936)));
    // An option that names no form saves nothing, and the answer shows the untouched message.
    switch (option) {
        case 0: SaveConfigWeb(); break;
        case 1: SaveConfigIndex(); break;
        case 2: SaveConfigPlus(); break;
        case 3: SaveConfigDownload(); break;
        case 4: SaveConfigIPRule(); break;
        case 5: SaveConfigUARule(); break;
        default: break;
    }
    WriteTopAnswer("保存配置", error_, message_,
                   "        location.replace(\"admin_base.asp?Option=" + std::to_string(option) + "\");");
}

// The saves below are not built yet: like an option that names no form, they change nothing.
void IBase::SaveConfigWeb() {}
void IBase::SaveConfigIndex() {}
void IBase::SaveConfigPlus() {}
void IBase::SaveConfigDownload() {}
void IBase::SaveConfigIPRule() {}
void IBase::SaveConfigUARule() {}

}  // namespace zv::admin
