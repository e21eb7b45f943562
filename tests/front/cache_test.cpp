// Page caching: SetExpires in the Application form and the file form of each kind, the
// decorations it adds once, stored pages taken back and filled for each visitor, and the
// invalidation of what it stored.
#include <gtest/gtest.h>

#include <filesystem>

#include "front_site.hpp"
#include "zv/markup/ixml.hpp"
#include "zv/platform/clock.hpp"
#include "zv/platform/error.hpp"
#include "zv/platform/fs.hpp"
#include "zv/platform/xml.hpp"
#include "zv/runtime/cache.hpp"
#include "zv/runtime/memroy.hpp"
#include "zv/shared/host_state.hpp"
#include "zv/shared/kernel_state.hpp"
#include "zv/shared/page_cache.hpp"
#include "zv/shared/time.hpp"
#include "zv/shared/translate.hpp"

namespace zv::front {
namespace {

using platform::Variant;
using testing::FrontSite;
using testing::kFixedNow;
using testing::RequestBuilder;

// This second falls at 22:13:20 UTC on 14 November, so the folder 20231115 expected for the
// content file needs a local time ahead of UTC, such as UTC+8, where it is 06:13:20 on the 15th.
constexpr int32_t kIntime = 1700000000;  // a Timeval on 2023-11-15

// Occurrences of the piece in the text.
std::size_t Count(std::string_view text, std::string_view piece) {
    std::size_t n = 0;
    // The search resumes one character after each hit, so overlapping hits count too: "aa" in
    // "aaa" gives 2. An empty piece would match at each position and give the text's length plus
    // one.
    for (std::size_t at = text.find(piece); at != std::string_view::npos;
         at = text.find(piece, at + 1))
        ++n;
    return n;
}

class PageCacheTest : public ::testing::Test {
protected:
    // The file form of SetExpires does not make this folder itself. Without it the call throws,
    // which AMissingCacheFolderIsAnErrorToThePage relies on by removing the folder again.
    void SetUp() override {
        std::filesystem::create_directories(std::filesystem::path(site_.Root()) / "cache");
    }

    std::string Path(const std::string& rel) const { return site_.Root() + "/" + rel; }

    // A page with a carried link, a visitor value and the entry links, a background colour, and
    // what the body gives it; ends the page and gives what it wrote.
    template <class F>
    std::string Page(const platform::HttpRequest& request, const std::string& script, F body) {
        // The body runs between opening and Terminate, so whatever it stores is taken before the
        // page's end fills the placeholders. The colour is set ahead of the body because
        // SetExpires writes it into the page as a decoration, which other tests count in the
        // output. The ICore reference is good only while the local page lives, so a body must not
        // keep it.
        auto page = site_.Open(request, script);
        ICore& core = *page.core;
        core.SetBackColor("#FFFFFF");
        body(core);
        core.Terminate();
        return page.End().body;
    }
    // Gives a page one sample of each thing that differs between visitors: an address that
    // FormatURL extends with carried values, and two placeholders in plain text. A stored copy
    // must still hold them unfilled.
    static void Build(ICore& core) {
        core.XMLParser()->Println(Variant(core.XMLParser()->CreateA(
            core.FormatURL("staple.asp?StapleId=5"), "section", Variant(""))));
        core.XMLParser()->Println(Variant("visitor $(UserName) $(UserEntry)"));
    }

    FrontSite site_;
    testing::FixedClock clock_;
};

// Checks the entry names, the expiry companion and the reading back. The names are passed as
// "INDEX", "staple" and "Content" on purpose: their case must not matter, and the entry is spelled
// the same way whatever the caller wrote.
TEST_F(PageCacheTest, ApplicationFormNamesEachPageWithItsExpiry) {
    struct Case {
        std::string query;
        std::string name;
        int32_t id;
        std::string entry;
    };
    // The entry name takes a different number from the query for each kind. A section uses PageNo,
    // so id 7 with PageNo=3 gives Zavio.Staple.7.3. A content uses PageId and ignores PageNo, so
    // id 42 with PageNo=3 and PageId=2 gives Zavio.Content.42.2.
    for (const Case& c : {Case{"", "INDEX", 0, "Zavio.Index"},
                          Case{"?StapleId=7&PageNo=3", "staple", 7, "Zavio.Staple.7.3"},
                          Case{"?StapleId=7&ContentId=42&PageNo=3&PageId=2", "Content", 42,
                               "Zavio.Content.42.2"}}) {
        std::string stored;
        Page(RequestBuilder("/page.asp" + c.query).Build(), "/page.asp", [&](ICore& core) {
            Build(core);
            core.SetExpires(c.name, 60, true, c.id, 7, kIntime);
            // Read inside the body, right after storing, because Terminate goes on to fill the
            // tree and the text would then no longer equal the stored entry.
            stored = core.XMLParser()->Core()->Xml();
        });
        EXPECT_EQ(shared::ToStr(site_.Entry(c.entry)), stored) << c.entry;
        const Variant expires = site_.Entry(c.entry + ".Expires");
        ASSERT_EQ(expires.Type(), platform::VarType::kDate) << c.entry;
        // The lifetime is given in minutes: 60 become 3600 seconds. The equality is exact, so the
        // time must stand still between storing and checking, which is what the fixture's clock is
        // for.
        EXPECT_EQ(expires.AsDate().seconds, platform::Now().seconds + 3600) << c.entry;
        // Unfilled: the stored page serves every visitor.
        EXPECT_NE(stored.find("MEMID=%24%28MEMID%29"), std::string::npos) << stored;
        EXPECT_NE(stored.find("$(UserName)"), std::string::npos) << stored;
        // With the third argument true the page goes to the Application and no file is written
        // beside it.
        EXPECT_FALSE(std::filesystem::exists(Path("cache/index.xml")));
    }
    // Read back through ICache until the date passes, then gone with its companion.
    auto page = site_.Open(RequestBuilder("/").Build());
    runtime::ICache cache;
    EXPECT_FALSE(cache.getCache("Zavio.Index").IsEmpty());
    // The pages were stored to last 3600 seconds, so 3601 is the first whole second past the
    // expiry date.
    platform::SetTimeSourceForTesting([] { return kFixedNow + 3601; });
    // This read is what removes the outdated entry, so the check on its .Expires companion has to
    // come after it.
    EXPECT_TRUE(cache.getCache("Zavio.Index").IsEmpty());
    EXPECT_TRUE(site_.Entry("Zavio.Index.Expires").IsEmpty());
    page.core->SetExport(false);
    page.core->Terminate();
    page.End();
}

// Both halves must agree on the places: the first writes files and checks their paths, the second
// adds the Application entries and lets ClearCache remove both. A path changed on one side only
// would leave outdated pages behind.
TEST_F(PageCacheTest, FileFormWritesEachKindWhereTheInvalidationLooks) {
    struct Case {
        std::string query;
        std::string name;
        int32_t id;
        std::string file;
    };
    // The fifth argument, section 9, counts only for a content, whose folder is built from the
    // section and the date of kIntime: cache/staple9/20231115/content_42_2.xml. For the section
    // page the id 7 itself names the folder and 9 plays no part. The page number at the end comes
    // from PageNo for a section and from PageId for a content.
    for (const Case& c :
         {Case{"", "index", 0, "cache/index.xml"},
          Case{"?PageNo=3", "staple", 7, "cache/staple7/index_3.xml"},
          Case{"?PageNo=3&PageId=2", "content", 42, "cache/staple9/20231115/content_42_2.xml"}}) {
        Page(RequestBuilder("/page.asp" + c.query).Build(), "/page.asp", [&](ICore& core) {
            Build(core);
            core.SetExpires(c.name, 10, false, c.id, 9, kIntime);
        });
        platform::xml::Document file;
        // Loading the file, rather than only testing that it exists, also shows that what was
        // written is a well-formed document.
        ASSERT_TRUE(file.Load(Path(c.file))) << c.file;
        EXPECT_NE(file.Xml().find("$(UserName)"), std::string::npos) << c.file;
        EXPECT_TRUE(site_.Entry("Zavio.Index").IsEmpty());
    }

    // Each kind's invalidation drops what was stored, in both forms.
    Page(RequestBuilder("/page.asp?PageNo=3&PageId=2").Build(), "/page.asp", [&](ICore& core) {
        // One request serves all three calls, since the section entry reads its PageNo and the
        // content entry its PageId. Section and date can be left out here because the Application
        // names do not contain them.
        core.SetExpires("index", 10, true);
        core.SetExpires("staple", 10, true, 7);
        core.SetExpires("content", 10, true, 42);
    });
    auto page = site_.Open(RequestBuilder("/").Build());
    // ClearCache is handed neither page nor kernel, so both are put into the shared state before
    // the loop. They are released in reverse order while the page is still open, so that the
    // shared state does not outlive what it refers to.
    shared::TakeHost(*page.context);
    shared::SetKernel(page.kernel);
    for (const auto& [kind, id, entry, file] :
         {std::tuple{"index", 0, "Zavio.Index", "cache/index.xml"},
          std::tuple{"staple", 7, "Zavio.Staple.7.3", "cache/staple7/index_3.xml"},
          std::tuple{"content", 42, "Zavio.Content.42.2",
                     "cache/staple9/20231115/content_42_2.xml"}}) {
        // Without this check the emptiness tested after ClearCache would prove nothing, as the
        // entry might never have been stored.
        ASSERT_FALSE(site_.Entry(entry).IsEmpty()) << entry;
        // No page number is passed, yet the entries for page 3 of the section and page 2 of the
        // content must go. Section 9 and kIntime are needed to find the content's dated folder.
        shared::ClearCache(kind, id, 9, kIntime);
        EXPECT_TRUE(site_.Entry(entry).IsEmpty()) << entry;
        EXPECT_TRUE(site_.Entry(std::string(entry) + ".Expires").IsEmpty()) << entry;
        EXPECT_FALSE(std::filesystem::exists(Path(file))) << file;
    }
    shared::ReleaseKernel();
    shared::ReleaseHost();
    page.core->SetExport(false);
    page.core->Terminate();
    page.End();
}

TEST_F(PageCacheTest, AMissingCacheFolderIsAnErrorToThePage) {
    std::filesystem::remove_all(Path("cache"));
    Page(RequestBuilder("/").Build(), "/index.asp", [&](ICore& core) {
        // The exception is caught inside the body, so Page still reaches Terminate and End and the
        // request closes in the usual way.
        EXPECT_THROW(core.SetExpires("staple", 10, false, 7), platform::ComError);
        core.SetExport(false);
    });
}

TEST_F(PageCacheTest, DecorationsComeOnceWhateverTheName) {
    // "other" is none of the three kinds that get stored, while "index" is one. Both must get the
    // colour, so decorating may not depend on whether the name is known.
    for (const char* name : {"other", "index"}) {
        const std::string out = Page(RequestBuilder("/").Build(), "/index.asp", [&](ICore& core) {
            core.SetExpires(name, 10, true);
            core.SetExpires(name, 10, false);  // stored twice, decorated once
        });
        // The colour has several chances to be added, at the first call, at the second and at the
        // page's end, and still may appear once.
        EXPECT_EQ(Count(out, "background-color:#FFFFFF;"), 1u) << name << "\n" << out;
    }
}

// Stores one page, then serves it to a guest and to a member. Each must see his own memory id and
// nick, and neither may see what the live page had printed before the stored one replaced it.
TEST_F(PageCacheTest, AStoredPageServesEachVisitorWithHisOwnValues) {
    Page(RequestBuilder("/").Build(), "/index.asp", [&](ICore& core) {
        Build(core);
        core.XMLParser()->Println(Variant("built once"));
        core.SetExpires("index", 60, true);
    });
    site_.Sql("INSERT INTO ZAVIO_USER (UserId,Nick,Status) VALUES (20000001,'会员',9999)");
    std::string member_memid;
    {
        auto ctx = site_.Site().Context(RequestBuilder("/login.asp").Build(), "/login.asp");
        auto kernel = ctx->Server()->CreateObjectAs<runtime::IRuntime>("ZVRuntime.IRuntime");
        auto row = kernel->Table("ZAVIO_USER");
        ASSERT_TRUE(row->Exec("*", "UserId=20000001"));
        // Copying these columns into the memory is the login: a later request whose cookie carries
        // this memory id is then greeted with the member's nick.
        for (const char* column : {"SeqId", "UserId", "Nick", "Status"}) {
            kernel->Memory()->SetContent(column, row->Item(column));
        }
        // The id is copied out first because the kernel is given up next, and that in turn happens
        // before the context ends its page.
        member_memid = kernel->Memory()->MemoryId();
        kernel.reset();
        ctx->EndPage();
    }

    struct Visitor {
        platform::HttpRequest request;
        std::string nick;
    };
    std::vector<std::string> memids;
    for (const Visitor& v :
         {Visitor{RequestBuilder("/").Build(), "游客"},
          Visitor{RequestBuilder("/").Header("Cookie", "MEMID=" + member_memid).Build(), "会员"}}) {
        std::string memid;
        const std::string out = Page(v.request, "/index.asp", [&](ICore& core) {
            // Printed into the live tree just before loading. It must be missing from the answer,
            // which shows that LoadStoredPage replaces the tree instead of adding to it.
            core.XMLParser()->Println(Variant("built again"));
            runtime::ICache cache;
            // ASSERT_TRUE leaves only this lambda when it fails. The memory id then stays empty,
            // and the length check after Page ends the test itself.
            ASSERT_TRUE(core.LoadStoredPage(shared::ToStr(cache.getCache("Zavio.Index"))));
            memid = shared::ToStr(core.Query("MEMID"));
        });
        ASSERT_EQ(memid.size(), 24u);
        memids.push_back(memid);
        EXPECT_NE(out.find("built once"), std::string::npos) << out;
        EXPECT_EQ(out.find("built again"), std::string::npos) << out;
        EXPECT_NE(out.find("MEMID=" + memid), std::string::npos) << out;
        EXPECT_NE(out.find("visitor " + v.nick), std::string::npos) << out;
        // The stored page already carries the colour from SetExpires, so the end of the page must
        // recognise that and not add it a second time.
        EXPECT_EQ(Count(out, "background-color:#FFFFFF;"), 1u) << out;
        EXPECT_EQ(out.find("$(MEMID)"), std::string::npos) << out;
    }
    // The guest came without a cookie and was given an id of his own; the member must keep exactly
    // the one his cookie brought.
    EXPECT_NE(memids[0], memids[1]);
    EXPECT_EQ(memids[1], member_memid);
}

// A member with that nick, logged in through his memory; gives his memory id.
std::string MakeMember(FrontSite& site, int32_t user_id, const std::string& nick) {
    site.Sql("INSERT INTO ZAVIO_USER (UserId,Nick,Status,MsgNew) VALUES (" +
             std::to_string(user_id) + ",'" + nick + "',9999,3)");
    auto ctx = site.Site().Context(RequestBuilder("/login.asp").Build(), "/login.asp");
    auto kernel = ctx->Server()->CreateObjectAs<runtime::IRuntime>("ZVRuntime.IRuntime");
    auto row = kernel->Table("ZAVIO_USER");
    // EXPECT is used instead of ASSERT because GoogleTest's fatal assertions need a function
    // returning void, and this one returns the id.
    EXPECT_TRUE(row->Exec("*", "UserId=" + std::to_string(user_id)));
    for (const char* column : {"SeqId", "UserId", "Nick", "Status", "MsgNew"}) {
        kernel->Memory()->SetContent(column, row->Item(column));
    }
    std::string memid = kernel->Memory()->MemoryId();
    kernel.reset();
    ctx->EndPage();
    return memid;
}

// The memory ids in a page replaced by one mark, for comparing the pages of two guests.
std::string WithoutMemoryId(std::string page, const std::string& memid) {
    // Each search resumes where the mark was just put, and the mark cannot contain a 24-character
    // id, so the loop ends. The id must not be empty: an empty one would be found again at the
    // same place without end.
    for (std::size_t at = page.find(memid); at != std::string::npos; at = page.find(memid, at)) {
        page.replace(at, memid.size(), "@MEMID@");
    }
    return page;
}

// Compares two ways to the same answer: ServeRendered with its kept bytes, and LoadStoredPage with
// the full filling. For each markup and kind of visitor the body and the Content-Type must be
// identical, apart from the memory id.
TEST_F(PageCacheTest, KeptBytesAreThePageBuiltForEachVisitorInEachMarkup) {
    // Everything the page's end fills: carried values in links, form fields and text markup,
    // visitor values, entry links, a back link, image addresses, the time, and a "$" that WML
    // doubles.
    const std::string stored_text = [&] {
        std::string text;
        Page(RequestBuilder("/staple.asp?PageNo=2").Build(), "/staple.asp", [&](ICore& core) {
            Build(core);
            core.ExportUserEntry("注册&&register.asp||登录&&login.asp", "信箱&&msgbox.asp", " | ");
            core.ExportText(
                "<a href=\"staple.asp?StapleId=7\">栏目</a> 价格 $5 <img src=\"pic.gif\"> "
                "$(UserName)");
            core.XMLParser()->Println(
                Variant("$(VisitCount) $(SMSCount) $(Time(YYYY-MM-DD HH24:MI)) $(ServerName)"));
            core.XMLParser()->Println(Variant(core.CreateImg("logo.gif", "$(UserName)")));
            core.XMLParser()->SetForm("staple.asp", "get", "", true);
            core.setQuery();
            core.ExportBackHome("1", "返回$(SiteName)");
            // Called last so that everything printed before it is part of the stored page. The
            // text is then read before Terminate, while the placeholders are still open.
            core.SetExpires("staple", 60, true, 5);
            text = core.XMLParser()->Core()->Xml();
        });
        return text;
    }();
    const std::string member = MakeMember(site_, 20000001, "会员甲");

    struct Handset {
        const char* accept;
        const char* content_type;
    };
    // Three markups times guest and member make six rounds, all under the same name "home" and
    // stamp "v1". The first visit of each round must still find nothing kept, so the bytes have to
    // be held apart by markup and by kind of visitor.
    for (const Handset& h :
         {Handset{"text/vnd.wap.wml, image/vnd.wap.wbmp", "text/vnd.wap.wml"},
          Handset{"application/vnd.wap.xhtml+xml, image/gif", "application/vnd.wap.xhtml+xml"},
          Handset{"text/html,application/xhtml+xml,image/png,*/*", "application/xhtml+xml"}}) {
        for (const bool is_member : {false, true}) {
            const auto request = [&] {
                RequestBuilder r("/staple.asp?PageNo=2");
                r.Header("Accept", h.accept).Header("Host", "wap.example.com");
                if (is_member) r.Header("Cookie", "MEMID=" + member);
                return r.Build();
            };
            // What one visitor gets: from the kept bytes when kept says so, else the stored
            // page loaded into the tree and filled the whole way.
            const auto visit = [&](bool use_kept, bool* served_kept) {
                auto page = site_.Open(request(), "/staple.asp");
                bool kept = false;
                if (use_kept) kept = page.core->ServeRendered("home", "v1");
                // When ServeRendered gives false the page is still untouched and must be built
                // from the stored text. Going on to Terminate this way is also what leaves the
                // kept bytes for the next visit.
                if (!kept) {
                    EXPECT_TRUE(page.core->LoadStoredPage(stored_text));
                }
                if (served_kept) *served_kept = kept;
                // Asked before Terminate, while the page can still answer. Guests get a new id at
                // each visit, so the ids must be taken out before two pages can be compared.
                const std::string memid = shared::ToStr(page.core->Query("MEMID"));
                page.core->Terminate();
                const platform::HttpResponse out = page.End();
                EXPECT_NE(out.body.find("MEMID=" + memid), std::string::npos) << out.body;
                return std::pair{WithoutMemoryId(out.body, memid),
                                 std::string(out.Header("Content-Type"))};
            };
            const std::string label = std::string(h.accept) + (is_member ? ", member" : ", guest");
            bool kept = true;
            visit(true, &kept);  // makes the kept bytes for this kind of visitor
            EXPECT_FALSE(kept) << label;
            const auto from_kept = visit(true, &kept);
            EXPECT_TRUE(kept) << label;
            // This visit never asks for kept bytes and so gives the reference answer. The page
            // prints the time to the minute, so the comparison also leans on the fixed clock.
            const auto built = visit(false, nullptr);
            EXPECT_EQ(from_kept.first, built.first) << label;
            EXPECT_EQ(from_kept.second, built.second) << label;
            EXPECT_NE(built.second.find(h.content_type), std::string::npos)
                << label << " " << built.second;
            EXPECT_NE(built.first.find(is_member ? "会员甲" : "游客"), std::string::npos)
                << built.first;
            EXPECT_EQ(built.first.find("zQv"), std::string::npos) << built.first;
        }
    }
}

TEST_F(PageCacheTest, KeptBytesGoOnlyToVisitorsWhoseValuesTheyCanTake) {
    const std::string stored_text = [&] {
        std::string text;
        Page(RequestBuilder("/").Build(), "/index.asp", [&](ICore& core) {
            Build(core);
            core.SetExpires("index", 60, true);
            text = core.XMLParser()->Core()->Xml();
        });
        return text;
    }();
    // Returns the answer and reports through the pointer whether kept bytes served it. The stamp
    // stands for the version of the stored page, although the stored text itself stays the same
    // throughout.
    const auto visit = [&](const platform::HttpRequest& request, const std::string& stamp,
                           bool* kept) {
        auto page = site_.Open(request, "/index.asp");
        *kept = page.core->ServeRendered("home", stamp);
        if (!*kept) {
            EXPECT_TRUE(page.core->LoadStoredPage(stored_text));
        }
        page.core->Terminate();
        return page.End().body;
    };
    bool kept = false;
    // The first visit makes the bytes and the second is served from them. The assertion after them
    // matters because the later refusals mean nothing if no bytes were ever kept.
    visit(RequestBuilder("/").Build(), "v1", &kept);
    visit(RequestBuilder("/").Build(), "v1", &kept);
    ASSERT_TRUE(kept);
    // Another version of the stored page is not served from the bytes kept for the first.
    visit(RequestBuilder("/").Build(), "v2", &kept);
    EXPECT_FALSE(kept);

    // A nick the markup must escape goes the whole way and shows as typed.
    const std::string memid = MakeMember(site_, 20000002, "A&B<c>");
    const std::string out =
        visit(RequestBuilder("/").Header("Cookie", "MEMID=" + memid).Build(), "v1", &kept);
    // The first visit of this member could have left bytes behind, so it is the second one that
    // shows whether such a nick is ever served from them.
    visit(RequestBuilder("/").Header("Cookie", "MEMID=" + memid).Build(), "v1", &kept);
    EXPECT_FALSE(kept);
    EXPECT_NE(out.find("visitor A&amp;B&lt;c&gt;"), std::string::npos) << out;
}

TEST_F(PageCacheTest, TextThatIsNoPageTreeLeavesThePageAsItWas) {
    Page(RequestBuilder("/").Build(), "/index.asp", [&](ICore& core) {
        core.XMLParser()->Println(Variant("live page"));
        // In order: nothing at all, markup that is not closed, a wrong root element, and a root
        // without a head. Each must give false instead of an error.
        for (const char* text :
             {"", "<xml><head/><body>", "<page><head/><body/></page>", "<xml><body/></xml>"}) {
            EXPECT_FALSE(core.LoadStoredPage(text)) << text;
        }
        EXPECT_NE(core.XMLParser()->Core()->Xml().find("live page"), std::string::npos);
        core.XMLParser()->Println(Variant("still writable"));
        // A file that does not exist is likewise answered with false, so a caller can go on
        // building the page.
        EXPECT_FALSE(core.LoadStoredFile(Path("cache/none.xml")));
        core.SetExport(false);
    });
}

}  // namespace
}  // namespace zv::front
