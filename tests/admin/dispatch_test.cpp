// The class frame: which handler a request reaches (method compared exactly, Handle without regard
// to case), each class's answer to a Handle it does not know, the refusal to run without the
// page's collaborators, and the thread's state emptied after every request.
#include <gtest/gtest.h>

#include "console_site.hpp"
#include "zv/admin/coopx.hpp"
#include "zv/admin/time.hpp"
#include "zv/platform/error.hpp"
#include "zv/platform/registry.hpp"

namespace zv::admin {
namespace {

class DispatchTest : public testing::ConsoleTest {
protected:
    static bool StateIsEmpty() {
        return !AdminEnv().admin && !AdminEnv().power && !shared::KernelEnv().kernel;
    }
    static bool IsUnavailablePage(const std::string& body) {
        return body.rfind("<html>\r\n", 0) == 0 && body.find("此页面尚未开放") != std::string::npos;
    }
};

TEST_F(DispatchTest, EveryClassIsCreatableByItsProgId) {
    for (const char* prog_id :
         {"ZVAdmin.IBase", "ZVAdmin.IFrame", "ZVAdmin.IManager", "ZVAdmin.IRecord",
          "ZVAdmin.IStaple", "ZVAdmin.ITemplet", "ZVAdmin.IContent", "ZVAdmin.IMatter",
          "ZVAdmin.IUser", "ZVAdmin.IUA", "ZVAdmin.IAds", "ZVAdmin.ITrade", "ZVAdmin.ICoop"}) {
        EXPECT_TRUE(std::dynamic_pointer_cast<IConsole>(platform::CreateRegisteredObject(prog_id)))
            << prog_id;
    }
    EXPECT_TRUE(
        std::dynamic_pointer_cast<ICoopX>(platform::CreateRegisteredObject("ZVAdmin.ICoopX")));
    EXPECT_TRUE(
        std::dynamic_pointer_cast<IPower>(platform::CreateRegisteredObject("zvadmin.ipower")));
    EXPECT_TRUE(
        std::dynamic_pointer_cast<ITime>(platform::CreateRegisteredObject("ZVAdmin.ITime")));
}

TEST_F(DispatchTest, APostWithAnUnknownHandleGetsTheClassesOwnAnswer) {
    struct Case {
        const char* prog_id;
        const char* answer;
    };
    const Case cases[] = {
        {"ZVAdmin.IStaple", "未知操作\r\n"},
        {"ZVAdmin.ITemplet", "未知操作\r\n"},
        {"ZVAdmin.IManager", "未知操作\r\n"},
        {"ZVAdmin.IAds", "未知操作\r\n"},
        {"ZVAdmin.ITrade", "未知操作\r\n"},
        {"ZVAdmin.ICoop", "未知操作\r\n"},
        {"ZVAdmin.IUA", "未知操作\r\n"},
        {"ZVAdmin.IContent", "未知请求\r\n"},
        {"ZVAdmin.IMatter", "未知请求\r\n"},
        {"ZVAdmin.IUser", "未知请求\r\n"},
        {"ZVAdmin.IRecord", ""},
        {"ZVAdmin.IFrame", ""},
    };
    for (const Case& c : cases) {
        for (const char* target : {"/a.asp?Handle=foo", "/a.asp", "/a.asp?Handle=%20remove"}) {
            EXPECT_EQ(Answer(c.prog_id, "POST", target), c.answer) << c.prog_id << " " << target;
        }
    }
}

TEST_F(DispatchTest, HandlesAreComparedWithoutRegardToCaseAndMethodsExactly) {
    struct Case {
        const char* method;
        const char* target;
        const char* shows;  // a text of the page that must be written
    };
    const Case cases[] = {
        {"GET", "/admin.asp?Handle=LEFT", "<td id=\"vector\"></td>"},
        {"GET", "/admin.asp?Handle=hEaD", "欢迎登录后台管理"},
        {"GET", "/admin.asp?Handle=Foot", "<tr class=\"winFoot\">"},
        {"GET", "/admin.asp?Handle=About", "<title>关于 Zavio</title>"},
        {"GET", "/admin.asp?Handle=Left%20", "<frameset rows="},
        {"GET", "/admin.asp?Handle=nothing", "<frameset rows="},
        {"HEAD", "/admin.asp?Handle=left", "<td id=\"vector\"></td>"},
        // "post" in lower case is not a POST: it takes the GET table.
        {"post", "/admin.asp?Handle=Left", "<td id=\"vector\"></td>"},
    };
    for (const Case& c : cases) {
        const std::string body = Answer("ZVAdmin.IFrame", c.method, c.target);
        EXPECT_NE(body.find(c.shows), std::string::npos) << c.method << " " << c.target << "\n"
                                                         << body;
    }
    EXPECT_NE(
        Answer("ZVAdmin.IAds", "post", "/admin_ads.asp?Handle=foo").find(" - 广告管理</title>"),
        std::string::npos);
    EXPECT_EQ(Answer("ZVAdmin.IFrame", "POST", "/admin.asp?Handle=Left"), "");
}

TEST_F(DispatchTest, HandlersNotBuiltYetAnswerAsAnUnknownHandle) {
    // A known GET Handle shows the class's main page, a known POST Handle gets the class's line.
    const std::string list = Answer("ZVAdmin.IMatter", "GET", "/admin_matter.asp?Handle=List");
    EXPECT_TRUE(IsUnavailablePage(list)) << list;
    EXPECT_NE(list.find("<title>Zavio v1.3 - 素材管理</title>"), std::string::npos);
    EXPECT_EQ(Answer("ZVAdmin.IStaple", "POST", "/admin_staple.asp?Handle=Modify", "SeqId=1"),
              "未知操作\r\n");
    EXPECT_EQ(Answer("ZVAdmin.ITemplet", "POST", "/admin_templet.asp?Handle=Other", "Name=a"),
              "未知操作\r\n");
}

TEST_F(DispatchTest, AClassWithoutItsCollaboratorsRefusesToRun) {
    for (const char* missing : {"Kernel", "Admin", "Power"}) {
        auto page = StartPage("GET", "/admin.asp");
        auto frame = page->context->Server()->CreateObjectAs<IConsole>("ZVAdmin.IFrame");
        if (std::string_view(missing) != "Kernel") frame->SetKernel(page->kernel);
        if (std::string_view(missing) != "Admin") frame->SetAdmin(AdminRow(*page->kernel));
        if (std::string_view(missing) != "Power") frame->SetPower(std::make_shared<IPower>());
        try {
            frame->main();
            ADD_FAILURE() << missing << ": no error";
        } catch (const platform::ComError& e) {
            EXPECT_EQ(e.Number(), platform::err::kObjectRequired);
            EXPECT_NE(e.Description().find(missing), std::string::npos) << e.Description();
        }
        EXPECT_EQ(page->Body(), "") << missing;
        EXPECT_TRUE(StateIsEmpty()) << missing;
    }

    auto page = StartPage("POST", "/coop/index.asp");
    auto partner = page->context->Server()->CreateObjectAs<ICoopX>("ZVAdmin.ICoopX");
    partner->SetKernel(page->kernel);
    EXPECT_THROW(partner->main(), platform::ComError);
    partner->SetKernel(page->kernel);
    partner->SetCore(page->kernel->Table("ZAVIO_COOP"));
    partner->main();
    // Any POST saves the setup; with no partner loaded there is none to save.
    EXPECT_NE(page->Body().find("MsgBox.show(MSG_WARNING, \"找不到您要设置的合作\");"),
              std::string::npos)
        << page->Body();
    EXPECT_FALSE(shared::KernelEnv().kernel);
}

TEST_F(DispatchTest, NothingOfTheAdministratorOutlivesTheRequest) {
    {
        auto page = StartPage("GET", "/admin.asp?Handle=Head");
        RunConsole(*page, "ZVAdmin.IFrame");
        EXPECT_TRUE(StateIsEmpty());
    }
    {
        // A page that fails (the settings page on a site without a template registry) leaves
        // main with its error, and still takes the administrator with it.
        auto page = StartPage("GET", "/admin_base.asp?Option=1");
        EXPECT_THROW(RunConsole(*page, "ZVAdmin.IBase"), platform::ComError);
        EXPECT_TRUE(StateIsEmpty());
    }
    {
        // The page set everything and never called main: the end of the page drops it.
        auto page = StartPage("GET", "/admin.asp");
        auto frame = page->context->Server()->CreateObjectAs<IConsole>("ZVAdmin.IFrame");
        frame->SetKernel(page->kernel);
        frame->SetAdmin(AdminRow(*page->kernel));
        frame->SetPower(std::make_shared<IPower>());
        EXPECT_FALSE(StateIsEmpty());
        page->context->EndPage();
        EXPECT_TRUE(StateIsEmpty());
        EXPECT_FALSE(shared::Host().request);
    }
}

}  // namespace
}  // namespace zv::admin
