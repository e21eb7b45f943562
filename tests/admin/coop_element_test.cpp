// The partner page elements on both engines, through ICoop and through ICoopX: placing, editing,
// ordering, removing and copying, each kept inside the partner's own rows and the sections he
// shares; and ICoopX acting on its Core alone.
#include <gtest/gtest.h>

#include "coop_site.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/runtime/table.hpp"

namespace zv::admin {
namespace {

using testing::CoopPower;

// Partner 5 shares sections 12 and 30 and the forum; partner 6 shares section 12. Elements of 5
// on 12: 101 (a link), 102 (a text); of 6 on 12: 201.
class CoopElementTest : public testing::CoopSite {
protected:
    // Both partners own elements on section 12, so a query that forgets the partner would show up
    // as element 201 in the results of partner 5. IsBBS opens the forum to him, which the tests
    // address as section 999999. The last number given for 101 and 102 is their Serial, the place
    // in the order.
    void SetUp() override {
        CoopSite::SetUp();
        if (IsSkipped()) return;
        PutPartner(5, "five", "12,30", ",IsBBS", ",1");
        PutPartner(6, "six", "12");
        PutElement(101, 5, 12, 0, "home", "/index.asp", 1);
        PutElement(102, 5, 12, 1, "", "hello <b>", 2);
        PutElement(201, 6, 12, 0, "theirs", "/x.asp");
    }

    // A request of the administrator (through=0) or of partner 5 himself (through=1).
    std::string Ask(int through, const std::string& method, const std::string& query,
                    const std::string& body = {}) {
        // The query must already start with "?", because CoopId is appended with "&". Here the
        // request itself names the partner, while on the other path partner 5 is passed outside
        // the request.
        if (through == 0) return Coop(method, query + "&CoopId=5", body).body;
        // The partner's page ignores any CoopId in the request: it names partner 6 here.
        return Partner(method, query + "&CoopId=6", 5, body).body;
    }
    // Serial alone does not fix the order when two elements share a value, so SeqId breaks the tie
    // and the expected lists stay the same on each engine. Any column can be read in that order.
    std::vector<std::string> Elements(int coop, int staple, const std::string& column = "SeqId") {
        return Column("SELECT " + column +
                      " FROM ZAVIO_COOP_ELEMENT WHERE CoopId=" + std::to_string(coop) +
                      " AND StapleId=" + std::to_string(staple) + " ORDER BY Serial,SeqId");
    }
};

TEST_P(CoopElementTest, TheListShowsThePartnersElementsOfTheSectionInOrder) {
    for (int through : {0, 1}) {
        // Run through both entry points with the same expectations, since the two pages must show
        // the same list. The script calls checked below carry partner 5, which on the partner's
        // own path also proves that the CoopId=6 in the request had no effect.
        const std::string list = Ask(through, "GET", "?Handle=element.list&StapleId=12");
        EXPECT_TRUE(Has(list, "<form id=\"frmList\" onsubmit=\"return false\">")) << list;
        EXPECT_LT(list.find("value=\"101\""), list.find("value=\"102\""));
        EXPECT_FALSE(Has(list, "theirs"));
        EXPECT_TRUE(Has(list, "<td align=\"center\">文本</td>"));
        EXPECT_TRUE(Has(list, "<td>hello &lt;b&gt;</td>"));
        EXPECT_TRUE(Has(list, "onchange=\"jsnx.Element.control(this,5,12,101)\""));
        EXPECT_TRUE(Has(list, "onclick=\"jsnx.Element.removeAll(this.form, 5, 12)\""));
        // Nothing there yet: the buttons still come.
        const std::string forum = Ask(through, "GET", "?Handle=element.list&StapleId=999999");
        EXPECT_TRUE(Has(forum, "jsnx.Element.add(5, 999999)")) << forum;
        EXPECT_FALSE(Has(forum, "name=\"SeqId\""));
    }
}

TEST_P(CoopElementTest, ASectionTheSavedSetupDoesNotShareIsRefused) {
    constexpr const char* kRefusal = "请先保存合作设置，然后再设置页面元素";
    for (int through : {0, 1}) {
        // Partner 5 shares 12, 30 and the forum; none of these values is among them, and "abc"
        // must be refused like any other instead of failing in some different way.
        for (const char* staple : {"15", "999997", "1", "abc", "0"}) {
            const std::string q = std::string("&StapleId=") + staple;
            EXPECT_TRUE(Has(Ask(through, "GET", "?Handle=element.list" + q),
                            "<td>" + std::string(kRefusal) + "</td>"))
                << through << " " << staple;
            // Add and remove answer with the bare message, so the comparison is exact, while the
            // list and the edit put it inside markup and are searched for it.
            EXPECT_EQ(
                Ask(through, "POST", "?Handle=element.add" + q, "Category=0&Title=t&Content=c"),
                kRefusal);
            EXPECT_TRUE(Has(Ask(through, "POST", "?Handle=element.modify&SeqId=101" + q, "Title=t"),
                            kRefusal));
            EXPECT_EQ(Ask(through, "POST", "?Handle=element.remove" + q, "SeqId=101"), kRefusal);
        }
    }
    // The three elements set up at the start are still there: the refused adds and removes wrote
    // nothing.
    EXPECT_EQ(Count("ZAVIO_COOP_ELEMENT"), 3);
    // The administrator's own refusals come first.
    EXPECT_EQ(Coop("POST", "?Handle=element.add&CoopId=5&StapleId=12", "Category=0",
                   CoopPower({"ModifyCoop"}))
                  .body,
              "您没有编辑合作的权限");
    EXPECT_TRUE(Has(Get("?Handle=element.sort&CoopId=8&StapleId=12").body,
                    "<td>找不到您要编辑的合作</td>"));
}

TEST_P(CoopElementTest, AnAddIsValidatedAndComesFirst) {
    struct Case {
        std::string fields;
        std::string answer;
    };
    // "abc" reads as 0 and is treated as a link, so the complaint is about the missing title and
    // not about the type. The "+" in Content decodes to a space and is trimmed to nothing. For an
    // image the address sits in Title and the link in Content, which is why an empty Title is
    // reported as a missing image address.
    const Case cases[] = {
        {"Category=3&Title=t&Content=c", "未知广告类型"},
        {"Category=-1&Title=t&Content=c", "未知广告类型"},
        {"Category=abc&Title=&Content=c", "连接标题必须输入"},  // not a number: a link
        {"Category=0&Title=t&Content=+", "连接地址必须输入"},
        {"Category=1&Title=t&Content=", "文本必须输入"},
        {"Category=2&Title=&Content=/go", "图片地址必须输入"},
    };
    for (int through : {0, 1}) {
        for (const Case& c : cases) {
            EXPECT_EQ(Ask(through, "POST", "?Handle=element.add&StapleId=12", c.fields), c.answer)
                << c.fields;
        }
    }
    // Twelve refused requests, six through each page, must not have added a row to the original
    // three.
    EXPECT_EQ(Count("ZAVIO_COOP_ELEMENT"), 3);

    // Title and Content come UTF-8 encoded, trimmed; an image needs no link.
    EXPECT_EQ(
        Ask(0, "POST", "?Handle=element.add&StapleId=12",
            "Category=0&Title=" + platform::UrlEncode(" 合作 ") + "&Content=%2Fa.asp%3Fq%3D1"),
        "OK");
    // The partner may add to the forum because his row has IsBBS set, although 999999 is not in
    // his list "12,30".
    EXPECT_EQ(
        Ask(1, "POST", "?Handle=element.add&StapleId=999999", "Category=2&Title=%2Fp.gif&Content="),
        "OK");
    // The new element gets Serial 0 and so stands ahead of "home" with 1 and the text with 2,
    // whose title is empty.
    EXPECT_EQ(Elements(5, 12, "Title"), (std::vector<std::string>{"合作", "home", ""}));
    // Joining the columns checks both in one read: "/a.asp?q=1", the slash put between them, and
    // Serial 0.
    EXPECT_EQ(Value("SELECT Content || '/' || Serial FROM ZAVIO_COOP_ELEMENT WHERE Title='合作'"),
              "/a.asp?q=1/0");
    EXPECT_EQ(Elements(5, 999999, "Title"), (std::vector<std::string>{"/p.gif"}));
    EXPECT_NE(Value("SELECT Intime FROM ZAVIO_COOP_ELEMENT WHERE Title='合作'"), "0");
}

TEST_P(CoopElementTest, EditingStaysWithinThePartnersSectionElements) {
    for (int through : {0, 1}) {
        // Element 102 is a text, so the form must select type 1 and disable the title field, which
        // a text does not use.
        const std::string form =
            Ask(through, "GET", "?Handle=element.modify&StapleId=12&SeqId=102");
        EXPECT_TRUE(Has(form, "<option value=\"1\" selected=\"true\">文本</option>")) << form;
        EXPECT_TRUE(
            Has(form,
                "name=\"Title\" class=\"txt\" style=\"width:300px\" value=\"\" disabled=\"true\""));
        EXPECT_TRUE(Has(form, ">hello &lt;b&gt;</textarea>"));
        // Another partner's element, another section's, or none.
        for (const char* other :
             {"&StapleId=12&SeqId=201", "&StapleId=30&SeqId=101", "&StapleId=12&SeqId=x"}) {
            // Each query breaks one part of the match: 201 belongs to partner 6, 101 lies in
            // section 12 and not in 30, and "x" is no id. The GET and the POST must both refuse,
            // as a form that is not shown could still be posted.
            const std::string q = std::string("?Handle=element.modify") + other;
            EXPECT_TRUE(Has(Ask(through, "GET", q), "<td>找不到您要编辑的元素</td>")) << other;
            EXPECT_TRUE(Has(Ask(through, "POST", q, "Category=0&Title=t&Content=c"),
                            "<td>找不到您要编辑的元素</td>"));
        }
    }
    EXPECT_EQ(Ask(1, "POST", "?Handle=element.modify&StapleId=12&SeqId=101",
                  "Category=0&Title=&Content=c"),
              "连接标题必须输入");
    // An edit may change the type, here from link to image, and then the rules of the new type
    // apply, so an empty Content is accepted.
    EXPECT_EQ(Ask(1, "POST", "?Handle=element.modify&StapleId=12&SeqId=101",
                  "Category=2&Title=%2Fi.gif&Content="),
              "OK");
    // The columns join to "2", "/i.gif", an empty Content, the slash and "1". The 1 is the Serial
    // from the setup: editing does not move an element, unlike adding, which puts it first.
    EXPECT_EQ(Value("SELECT Category || Title || Content || '/' || Serial FROM ZAVIO_COOP_ELEMENT "
                    "WHERE SeqId=101"),
              "2/i.gif/1");
    EXPECT_EQ(Value("SELECT Title FROM ZAVIO_COOP_ELEMENT WHERE SeqId=201"), "theirs");
}

TEST_P(CoopElementTest, SortingAndRemovalTouchOnlyThePartnersSectionElements) {
    // Element 107 shares section 12 and sorts before 101, 109 starts far down with Serial 7, and
    // 130 is the partner's own element but in section 30.
    PutElement(107, 5, 12, 0, "a", "/a");
    PutElement(109, 5, 12, 0, "c", "/c", 7);
    PutElement(130, 5, 30, 0, "elsewhere", "/e", 4);
    const std::string form = Ask(1, "GET", "?Handle=element.sort&StapleId=12");
    EXPECT_TRUE(
        Has(form,
            "<option value=\"107\">a</option>\r\n            <option value=\"101\">home</option>"))
        << form;
    EXPECT_TRUE(Has(form, "<option value=\"102\"></option>"));  // a text shows its empty title

    // Each position is used up, also by an id that is no element of the section.
    EXPECT_EQ(Ask(0, "POST", "?Handle=element.sort&StapleId=12", "SeqId=109,+201,+130,+101"), "OK");
    EXPECT_EQ(Elements(5, 12), (std::vector<std::string>{"107", "109", "102", "101"}));
    EXPECT_EQ(Elements(5, 12, "Serial"), (std::vector<std::string>{"0", "1", "2", "4"}));
    EXPECT_EQ(Value("SELECT Serial FROM ZAVIO_COOP_ELEMENT WHERE SeqId=201"), "0");
    EXPECT_EQ(Value("SELECT Serial FROM ZAVIO_COOP_ELEMENT WHERE SeqId=130"), "4");

    // Of the four entries just 107 is removed. Another partner's element, one from another section
    // and a non-number are passed over, and the answer is still "OK".
    EXPECT_EQ(Ask(1, "POST", "?Handle=element.remove&StapleId=12", "SeqId=107,201,130,x"), "OK");
    EXPECT_EQ(Elements(5, 12), (std::vector<std::string>{"109", "102", "101"}));
    EXPECT_EQ(Count("ZAVIO_COOP_ELEMENT", "SeqId IN (201,130)"), 2);
    EXPECT_EQ(Ask(0, "POST", "?Handle=element.remove&StapleId=12", ""), "OK");
}

TEST_P(CoopElementTest, ACopyAddsTheSourcesElementsToTheTarget) {
    // The copies keep the Serial of their originals, 1 and 2, so their order carries over to the
    // target. Element 201 also lies on section 12 but belongs to partner 6 and must not be copied.
    EXPECT_EQ(Ask(1, "POST", "?Handle=copy", "Source=12&Effect=999999"), "OK");
    EXPECT_EQ(Elements(5, 999999, "Title"), (std::vector<std::string>{"home", ""}));
    EXPECT_EQ(Elements(5, 999999, "Serial"), (std::vector<std::string>{"1", "2"}));
    // Onto itself: doubled. From a section without elements: nothing, and "OK".
    EXPECT_EQ(Ask(0, "POST", "?Handle=copy", "Source=12&Effect=12"), "OK");
    EXPECT_EQ(Elements(5, 12).size(), 4u);
    EXPECT_EQ(Ask(0, "POST", "?Handle=copy", "Source=30&Effect=12"), "OK");
    EXPECT_EQ(Elements(5, 12).size(), 4u);
    // Only between shared sections; the other partner's elements never come along.
    for (const char* fields :
         {"Source=12&Effect=15", "Source=999997&Effect=12", "Source=x&Effect=12"}) {
        EXPECT_EQ(Ask(0, "POST", "?Handle=copy", fields), "请先保存合作设置，然后再设置页面元素")
            << fields;
        EXPECT_EQ(Ask(1, "POST", "?Handle=copy", fields), "请先保存合作设置，然后再设置页面元素")
            << fields;
    }
    // Partner 9 has no row, and that is reported before the sections are looked at.
    EXPECT_EQ(Coop("POST", "?Handle=copy&CoopId=9", "Source=12&Effect=30").body,
              "找不到您要设置的合作");
    EXPECT_EQ(Count("ZAVIO_COOP_ELEMENT", "CoopId=6"), 1);
}

TEST_P(CoopElementTest, ThePartnersPageActsOnItsCoreAlone) {
    PutSection(12, 1);
    PutSection(40, 1);
    // Any POST that names no element handler saves the setup, of Core and not of the CoopId asked.
    for (const char* handle : {"", "?Handle=setup", "?Handle=whatever"}) {
        // Receives the partner's table as the page leaves it, so the test can see that the save
        // also shows in the loaded row and not just in the database.
        std::shared_ptr<runtime::ITable> core;
        // The first handle is empty, so CoopId has to open the query with "?"; after the others it
        // follows with "&".
        const std::string answer =
            Partner("POST", std::string(handle) + (*handle ? "&" : "?") + "CoopId=6", 5,
                    "Effect=40&IsBook=1", &core)
                .body;
        EXPECT_TRUE(Has(answer, "prt.MsgBox.show(MSG_HINT, \"设置保存成功\");"))
            << handle << answer;
        EXPECT_EQ(shared::ToStr(core->Item("Staple")), "40");
        EXPECT_EQ(shared::ToLng(core->Item("IsBook")), 1);
        // The form did not send IsBBS, and a field left out is saved as 0, the way an unticked
        // checkbox arrives.
        EXPECT_EQ(shared::ToLng(core->Item("IsBBS")), 0);
        // Puts the row back to its first state, so the next handle has to make the change itself
        // and cannot pass on the values saved by the one before.
        Sql("UPDATE ZAVIO_COOP SET Staple='12,30',IsBBS=1,IsBook=0 WHERE CoopId=5");
    }
    EXPECT_EQ(Value("SELECT Staple FROM ZAVIO_COOP WHERE CoopId=6"), "12");

    // No partner loaded: the save refuses instead of claiming success, and writes nothing.
    const std::string empty = Partner("POST", "", 0, "Effect=40").body;
    EXPECT_TRUE(Has(empty, "prt.MsgBox.show(MSG_WARNING, \"找不到您要设置的合作\");")) << empty;
    EXPECT_TRUE(Has(empty, "frm.SubmitButton.disabled = false;"));
    EXPECT_EQ(Count("ZAVIO_COOP", "Staple='40'"), 0);
    EXPECT_TRUE(Has(Partner("GET", "", 0).body, "<b>找不到您要配置的合作</b>"));

    // The setup page: the site's name, the library through the site path, the script one folder up.
    const std::string page = Partner("GET", "?Handle=other&CoopId=6", 5).body;
    for (const char* line :
         {"<title>掌上站内容合作系统</title>", R"(<link rel="stylesheet" href="/images/qd.css" />)",
          R"(<script language="javascript" src="/jsnx/jsnx.js"></script>)",
          R"(<script language="javascript" src="../images/zv_coop1.js"></script>)",
          "jsnx.CoopId = 5;", "jsnx.ScriptName = \"/coop/index.asp\";",
          R"(<form id="frmMain" name="frmMain" action="/coop/index.asp" method="post")"}) {
        EXPECT_TRUE(Has(page, line)) << line << "\n" << page;
    }
}

// Both entry points are looped inside the tests, so the engine is the one parameter here.
INSTANTIATE_TEST_SUITE_P(Engines, CoopElementTest, ::testing::ValuesIn(zv::testing::AllEngines()),
                         zv::testing::EngineNamer());

}  // namespace
}  // namespace zv::admin
