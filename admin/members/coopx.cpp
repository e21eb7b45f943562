// ICoopX: the partner's own pages: his setup page and its save, and his page elements, each on
// the row of Core and nothing the request names.
#include "zv/admin/coopx.hpp"

#include "members/coop_share.hpp"
#include "shell/answer.hpp"
#include "shell/env.hpp"
#include "zv/platform/error.hpp"
#include "zv/platform/host.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/runtime/table.hpp"
#include "zv/shared/host_state.hpp"
#include "zv/shared/kernel_state.hpp"
#include "zv/shared/translate.hpp"

namespace zv::admin {

ICoopX::ICoopX() : IConsoleFrame("ICoopX", "合作设置") {}

void ICoopX::RequireInjected() const {
    IConsoleFrame::RequireInjected();
    if (!core_) {
        throw platform::ComError(platform::err::kObjectRequired,
                                 "缺少对象: Core（调用 main 之前未设置）", "ZVAdmin.ICoopX");
    }
}

void ICoopX::DropContext() noexcept {
    core_.reset();
    io_.reset();
    shared::SetKernel(nullptr);
}

void ICoopX::DispatchGet() {
    static constexpr HandleRow<ICoopX> kRows[] = {
        {"element.list", &ICoopX::ShowElementList, false},
        {"element.modify", &ICoopX::ShowModifyElementForm, false},
        {"element.sort", &ICoopX::ShowElementSortForm, false},
    };
    if (!RunHandle(*this, kRows)) ShowMainPage();
}

void ICoopX::DispatchPost() {
    static constexpr HandleRow<ICoopX> kRows[] = {
        {"copy", &ICoopX::SaveCopy, false},
        {"element.add", &ICoopX::SaveAddElement, true},
        {"element.modify", &ICoopX::SaveModifyElement, true},
        {"element.remove", &ICoopX::RemoveSelectedElements, false},
        {"element.sort", &ICoopX::SaveElementSort, false},
    };
    if (!RunHandle(*this, kRows)) SaveSetup();
}

void ICoopX::ShowSetupPage() {
    runtime::IRuntime& kernel = Kernel();
    coop::SetupLook look;
    look.title = shared::ToStr(kernel.Config("SiteName")) + "内容合作系统";
    look.stylesheet = kernel.PathName("images/qd.css");
    look.library = kernel.PathName("jsnx/jsnx.js");
    look.page_script = "../images/zv_coop1.js";
    // Posted without a Handle, the form reaches the setup save.
    look.action = shared::Req().ServerVariables("SCRIPT_NAME");
    coop::WriteSetupHead(look, *core_);
    coop::WriteSetupBody(look, *core_,
                         coop::CoopIdOf(*core_) == 0 ? coop::kConfigNotFound : std::string_view());
}

void ICoopX::SaveSetup() {
    // With no partner loaded there is nothing to save: saying it was saved would be false.
    if (coop::CoopIdOf(*core_) == 0) {
        message_ = coop::kSetupNotFound;
    } else {
        coop::SaveSetupChoice(*core_);
        error_ = false;
        message_ = coop::kSetupSaved;
    }
    coop::WriteSetupAnswer(error_, message_);
}

bool ICoopX::SharesSection(bool boxed) const {
    if (coop::IsCoopStaple(*core_, coop::QueryNumber("StapleId"))) return true;
    if (boxed) {
        WriteBoxReply(coop::kSaveSetupFirst);
    } else {
        WriteTextReply(coop::kSaveSetupFirst);
    }
    return false;
}

namespace {

coop::ElementPlace PlaceOf(const runtime::ITable& core) {
    return {coop::CoopIdOf(core), coop::QueryNumber("StapleId")};
}

}  // namespace

void ICoopX::ShowElementList() {
    if (SharesSection(true)) coop::ShowElementList(PlaceOf(*core_));
}

void ICoopX::ShowModifyElementForm() {
    if (SharesSection(true)) coop::ShowModifyElementForm(PlaceOf(*core_));
}

void ICoopX::ShowElementSortForm() {
    if (SharesSection(true)) coop::ShowElementSortForm(PlaceOf(*core_));
}

void ICoopX::SaveAddElement() {
    if (SharesSection(false)) coop::SaveAddElement(PlaceOf(*core_), Reader());
}

void ICoopX::SaveModifyElement() {
    if (SharesSection(true)) coop::SaveModifyElement(PlaceOf(*core_), Reader());
}

void ICoopX::RemoveSelectedElements() {
    if (SharesSection(false)) coop::RemoveSelectedElements(PlaceOf(*core_));
}

void ICoopX::SaveElementSort() {
    if (SharesSection(false)) coop::SaveElementSort(PlaceOf(*core_));
}

void ICoopX::SaveCopy() { coop::SaveCopy(*core_); }

}  // namespace zv::admin
