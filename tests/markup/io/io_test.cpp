// The request reader through the host: query strings, forms, multipart uploads, Parse results.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "bodies.hpp"
#include "testing.hpp"
#include "zv/markup/io.hpp"
#include "zv/markup/register.hpp"
#include "zv/platform/error.hpp"

namespace zv::markup {
namespace {

using platform::HttpRequest;
using testing::Bmp;
using testing::Compound;
using testing::Gif;
using testing::Jpeg;
using testing::Multipart;
using testing::PartSpec;
using testing::Png;
using testing::Raw;
using zv::testing::RequestBuilder;

// Sends requests through a test site to a reader that the host creates by name, and checks what
// the reader gives back. Query values are decoded at each call in the code page the caller names.
// A body is split either by Parse, with the caller's limit, or by the first Form, File or Count,
// within ten mebibytes. Tests that restrict upload types call SetAllow before either of these. The
// constant is U+FFFD in UTF-8, expected once for each byte that cannot be decoded.
constexpr const char* kReplacement = "\xEF\xBF\xBD";

HttpRequest Get(std::string target) { return RequestBuilder(std::move(target)).Build(); }

HttpRequest Post(std::string body, std::string type = "application/x-www-form-urlencoded") {
    return RequestBuilder("/upload.asp")
        .Method("POST")
        .Body(std::move(body), std::move(type))
        .Build();
}

// The same boundary goes into the body and the Content-Type, so the two agree; tests of missing or
// differing boundaries call Post with their own header.
HttpRequest PostMultipart(const std::vector<PartSpec>& parts,
                          const std::string& boundary = "AaB03x") {
    return Post(Multipart(boundary, parts), "multipart/form-data; boundary=" + boundary);
}

class ReaderTest : public ::testing::Test {
protected:
    // Runs once before the first test, because a Page creates its reader by class name and the
    // class must be registered by then.
    static void SetUpTestSuite() { RegisterClasses(); }

    // One page with its reader created through the host, ended when the page goes.
    struct Page {
        // Declared before the reader, so it is destroyed after it: the destructor body ends the
        // page, then io is released, then the context.
        std::unique_ptr<platform::ScriptingContext> context;
        std::shared_ptr<IIO> io;
        Page(const zv::testing::TestSite& site, const HttpRequest& req)
            : context(site.Context(req)) {
            io = context->Server()->CreateObjectAs<IIO>("ZVMarkup.IIO");
        }
        // One owner per context, so that EndPage runs once for it.
        Page(const Page&) = delete;
        Page& operator=(const Page&) = delete;
        ~Page() { context->EndPage(); }
        // Both operators reach the reader, so io->Form calls it directly, while io.context and
        // io.io name the members of the page.
        IIO& operator*() const { return *io; }
        IIO* operator->() const { return io.get(); }
    };

    zv::testing::TestSite site_;
};

TEST_F(ReaderTest, QueryItemsMergeRepeatedNamesAndDecodeInTheCodeAsked) {
    Page io(site_, Get("/list.asp?id=12&ID=13&name=%D6%D0&q=%E4%B8%AD&e=&e=&a&z=%zz&x=x%2&eq=b=c"));
    ASSERT_TRUE(io.io);
    // Names match without regard to case, and repeated values are joined with a comma and a space
    // in the order sent.
    EXPECT_EQ(io->QueryString("Id"), "12, 13");
    // D6 D0 is this character in GB2312, so leaving the code out gives the same as 936.
    EXPECT_EQ(io->QueryString("name"), "中");
    EXPECT_EQ(io->QueryString("name", 936), "中");
    // D6 D0 is no UTF-8: each byte becomes U+FFFD instead of a made-up character.
    EXPECT_EQ(io->QueryString("name", 65001), std::string(kReplacement) + kReplacement);
    EXPECT_EQ(io->QueryString("q", 65001), "中");
    // E4 B8 forms one GB2312 pair and AD is left over, so only the first three bytes of the
    // result, one character in UTF-8, are compared.
    EXPECT_EQ(io->QueryString("q", 0).substr(0, 3), "涓");  // the same bytes read as GB2312
    // Two empty values still count as two items, which leaves the separator alone.
    EXPECT_EQ(io->QueryString("e"), ", ");
    EXPECT_EQ(io->QueryString("a"), "");  // a piece without "=" adds no item
    EXPECT_EQ(io->QueryString("z"), "");  // a malformed escape ends the value at once
    // The escape is cut short by the end of the value, and what came before it is kept.
    EXPECT_EQ(io->QueryString("x"), "x");
    // Only the first "=" divides name from value.
    EXPECT_EQ(io->QueryString("eq"), "b=c");
    EXPECT_EQ(io->QueryString("missing", 65001), "");
}

TEST_F(ReaderTest, Utf8ValuesKeepEveryCharacter) {
    struct Case {
        const char* query;
        std::string expected;
    };
    // Each bad byte is replaced by itself: E4 B8 without its third byte gives two marks and the x
    // after it survives. C0 80, the overlong form of NUL, is refused in the same way. The two %u
    // escapes D83D and DE00 must be joined into one character, since neither half is a character
    // alone.
    const Case cases[] = {
        {"v=%F0%9F%98%80%E4%B8%AD", "\xF0\x9F\x98\x80中"},  // a four-byte sequence
        {"v=a%FFb%C0%80c",
         std::string("a") + kReplacement + "b" + kReplacement + kReplacement + "c"},
        {"v=%E4%B8x", std::string(kReplacement) + kReplacement + "x"},  // a cut sequence
        {"v=%u0041%u4E2D!", "A中!"},
        {"v=%uD83D%uDE00", "\xF0\x9F\x98\x80"},  // a surrogate pair
        {"v=%D6%D0%u4E2D", std::string(kReplacement) + kReplacement + "中"},
        {"v=%U0041", ""},  // only a lower-case u
    };
    for (const Case& c : cases) {
        Page io(site_, Get(std::string("/p.asp?") + c.query));
        EXPECT_EQ(io->QueryString("v", 65001), c.expected) << c.query;
    }
    // The character a %u escape names is kept in the system code page as well.
    Page gb(site_, Get("/p.asp?v=%u0041%D6%D0%u4E2D"));
    // The pair D6 D0 goes through the code page and %u4E2D names the same character directly, so
    // it appears twice.
    EXPECT_EQ(gb->QueryString("v", 936), "A中中");
    // URLDecode gives bytes in the system code page, not UTF-8 text: %u4E2D becomes D6 D0 and the
    // plus sign becomes a space.
    EXPECT_EQ(gb->URLDecode("%u0041%u4E2D+%41"),
              platform::Variant(platform::Bytes{'A', 0xD6, 0xD0, ' ', 'A'}));
    // With nothing decoded the result is an empty Variant, not an array of length zero.
    EXPECT_TRUE(gb->URLDecode("%zz").IsEmpty());
    EXPECT_TRUE(gb->URLDecode("").IsEmpty());
}

// A NUL typed into a field would end SQL text, file names and XML early: decoded values drop it
// however it came (escaped, raw, as a %u escape, as a byte of a multipart field, in a name),
// while the bytes of an uploaded file stay as they are.
TEST_F(ReaderTest, DecodedValuesCarryNoNul) {
    Page query(site_, Get("/p.asp?a=x%00y&b=%u0000z&c%00=1"));
    // Both ways of decoding must drop the NUL. The third item has it in the name, which is then
    // found as plain "c".
    for (int32_t code : {0, 65001}) {
        EXPECT_EQ(query->QueryString("a", code), "xy") << code;
        EXPECT_EQ(query->QueryString("b", code), "z") << code;
        EXPECT_EQ(query->QueryString("c", code), "1") << code;
    }
    EXPECT_EQ(query->URLDecode("a%00b"), platform::Variant(platform::Bytes{'a', 'b'}));

    // Raw keeps the NUL inside the body; a plain literal converted to a string would end at it and
    // send only "t=a".
    Page form(site_, Post(Raw("t=a\0b%00c")));
    EXPECT_EQ(form->Form("t"), "abc");

    const std::string file = Raw("GIF89a\0\0\0\0");
    Page parts(site_, PostMultipart({{"t", std::nullopt, Raw("x\0y")},
                                     {Raw("n\0m"), std::nullopt, "1"},
                                     {"f", Raw("a\0.gif"), file}}));
    ASSERT_EQ(parts->Parse(1000), IIO::kParsed);
    EXPECT_EQ(parts->Form("t", 936), "xy");
    EXPECT_EQ(parts->Form("t", 65001), "xy");
    EXPECT_EQ(parts->Form("nm"), "1");
    const auto f = parts->File("f");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->FileName(), "a.gif");
    // All ten bytes arrive, the four NULs included, although the name of the same file lost its
    // NUL.
    EXPECT_EQ(f->Value(), platform::Variant(platform::Bytes(file.begin(), file.end())));

    // The host's own collections drop it too.
    auto context =
        site_.Context(RequestBuilder("/p.asp?q=a%00b").Method("POST").Body("f=c%00d").Build());
    EXPECT_EQ(context->Request()->QueryString().Get("q"), "ab");
    EXPECT_EQ(context->Request()->Form().Get("f"), "cd");
    context->EndPage();
}

TEST_F(ReaderTest, ParseResultsFollowTheirOrder) {
    const std::string big(2 * 1048576, 'a');
    struct Case {
        const char* what;
        HttpRequest request;
        int32_t limit;
        int16_t expected;
    };
    // The cases fix which result wins when several apply. Size comes first: a GET with a body over
    // the limit is too large, not a wrong method. The method comes before the empty body, as the
    // plain GET shows, and it is compared with its case. The limit itself is allowed: "a=1" has 3
    // bytes and passes with a limit of 3. A boundary is demanded of multipart bodies only, and one
    // given as empty is not replaced by the "--ab" in the body.
    const Case cases[] = {
        {"GET", Get("/p.asp?a=1"), 1048576, IIO::kNotPost},
        {"lower-case post", RequestBuilder("/p.asp").Method("post").Body("a=1").Build(), 100,
         IIO::kNotPost},
        {"empty POST", Post(""), 1048576, IIO::kEmptyBody},
        {"too large", Post(big), 1048576, IIO::kTooLarge},
        {"too large GET", RequestBuilder("/p.asp").Body(big).Build(), 1048576, IIO::kTooLarge},
        {"at the limit", Post("a=1"), 3, IIO::kParsed},
        {"no boundary", Post("a=1", "multipart/form-data"), 100, IIO::kNoBoundary},
        {"empty boundary", Post("--ab\r\n", "multipart/form-data; boundary="), 100,
         IIO::kNoBoundary},
        {"other type", Post("{\"a\":1}", "application/json"), 100, IIO::kParsed},
    };
    for (const Case& c : cases) {
        Page io(site_, c.request);
        EXPECT_EQ(io->Parse(c.limit), c.expected) << c.what;
    }
}

TEST_F(ReaderTest, RefusedBodyIsNotReadAndASecondParseSaysSo) {
    Page io(site_, Post(std::string(2 * 1048576, 'a')));
    // The body is twice the limit of one mebibyte, and the stream calls below must then give empty
    // results rather than a part of it.
    EXPECT_EQ(io->Parse(1048576), IIO::kTooLarge);
    EXPECT_EQ(io->StreamToString(), "");
    EXPECT_TRUE(io->StreamToBinary().IsEmpty());
    // Nothing was read from the host: its own Form collection is still usable.
    EXPECT_NO_THROW(io.context->Request()->Form());

    Page twice(site_, Post("a=1&A=2&b=%E4%B8%AD"));
    EXPECT_EQ(twice->Parse(100), IIO::kParsed);
    // The second call only reports; the fields and the stream of the first one remain, as the next
    // lines show.
    EXPECT_EQ(twice->Parse(100), IIO::kAlreadyParsed);
    EXPECT_EQ(twice->Form("a"), "1, 2");
    EXPECT_EQ(twice->Form("B", 65001), "中");
    // The stream is the body as sent, with its escapes not decoded.
    EXPECT_EQ(twice->StreamToString(), "a=1&A=2&b=%E4%B8%AD");
}

TEST_F(ReaderTest, BodyOfAnotherTypeStaysWhole) {
    const std::string json = "{\"t\":\"\xD6\xD0\"}";
    Page io(site_, Post(json, "text/plain"));
    // Parsed means here that the body was read; a type that is no form gives no fields.
    EXPECT_EQ(io->Parse(1000), IIO::kParsed);
    EXPECT_EQ(io->Form("t"), "");
    // The string form converts D6 D0 from the system code page to UTF-8, while the binary form
    // below keeps the two bytes.
    EXPECT_EQ(io->StreamToString(), "{\"t\":\"中\"}");
    EXPECT_EQ(io->StreamToBinary(), platform::Variant(platform::Bytes(json.begin(), json.end())));
}

TEST_F(ReaderTest, FormReadsLazilyWithinTenMebibytes) {
    // The wanted field stands after eleven mebibytes of filler, beyond what a read without Parse
    // accepts.
    const std::string body = "big=" + std::string(11 * 1048576, 'x') + "&t=1";
    Page io(site_, Post(body));
    EXPECT_EQ(io->Form("t"), "");
    EXPECT_EQ(io->Count("t"), 0);
    EXPECT_EQ(io->File("t", 0), nullptr);
    // The refused lazy reads do not count as a parse, so a larger limit can still be asked for and
    // does not give kAlreadyParsed.
    EXPECT_EQ(io->Parse(12 * 1048576), IIO::kParsed);
    EXPECT_EQ(io->Form("t"), "1");

    Page get(site_, Get("/p.asp?t=1"));
    // Form never falls back to the query string, even when the name exists there.
    EXPECT_EQ(get->Form("t"), "");
    EXPECT_EQ(get->QueryString("t"), "1");
}

TEST_F(ReaderTest, MultipartGivesFieldsAndTypedFiles) {
    const std::string gif = Gif(100, 50);
    Page io(site_,
            PostMultipart({{"title", std::nullopt, "\xB1\xEA\xCC\xE2\r\nline two"},  // GB2312
                           {"file", "x.png", gif},
                           {"utf", std::nullopt, "\xE4\xB8\xAD"}}));
    EXPECT_EQ(io->Parse(1048576), IIO::kParsed);
    // Only the CR LF before the boundary goes; one inside the value stays.
    EXPECT_EQ(io->Form("Title", 936), "标题\r\nline two");
    EXPECT_EQ(io->Form("utf", 65001), "中");
    EXPECT_EQ(io->Form("file"), "");  // files are no form fields
    EXPECT_EQ(io->Count("FILE"), 1);
    const auto f = io->File("file");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->Types(), IForm::kUploadedFile);
    // The bytes decide the type: the GIF signature wins over the name x.png, which is still kept
    // as sent.
    EXPECT_EQ(f->FileExt(), "gif");
    EXPECT_EQ(f->FileName(), "x.png");
    EXPECT_EQ(f->FileSize(), static_cast<int32_t>(gif.size()));
    EXPECT_EQ(f->Width(), 100);
    EXPECT_EQ(f->Height(), 50);
    // No list of allowed types was set on this reader, and the upload is accepted.
    EXPECT_TRUE(f->Status());
    EXPECT_EQ(f->Value(), platform::Variant(platform::Bytes(gif.begin(), gif.end())));
}

TEST_F(ReaderTest, RepeatedFileNamesStayApartAndFieldsMerge) {
    Page io(site_, PostMultipart({{"pic", "a.gif", Gif(1, 2)},
                                  {"tag", std::nullopt, "x"},
                                  {"PIC", "b.gif", Gif(3, 4)},
                                  {"tag", std::nullopt, "y"}}));
    // No Parse came before, so this Count is what reads the body.
    EXPECT_EQ(io->Count("pic"), 2);
    // The index counts from 0 in the order sent, across names that differ only in case: "pic" is 0
    // and "PIC" is 1.
    ASSERT_TRUE(io->File("pic", 1));
    EXPECT_EQ(io->File("pic", 1)->FileName(), "b.gif");
    EXPECT_EQ(io->File("Pic", 0)->Width(), 1);
    // An index past the last file or below zero gives null rather than an error.
    EXPECT_EQ(io->File("pic", 2), nullptr);
    EXPECT_EQ(io->File("pic", -1), nullptr);
    EXPECT_EQ(io->Form("tag"), "x, y");
}

TEST_F(ReaderTest, UploadsAreRefusedUnlessTheirTypeIsAllowed) {
    // These bytes match none of the picture types the reader knows, so the name has to decide.
    const std::string zip = "PK\x03\x04 zip archive";
    Page io(site_, PostMultipart({{"png", "p.png", Png(3, 2)},
                                  {"none", "", ""},
                                  {"zip", "a.gif", zip},
                                  {"path", R"(..\..\config\x.gif)", zip},
                                  {"noext", "readme", "plain text"},
                                  {"dotdir", "C:\\my.gif\\readme", "plain text"}}));
    io->SetAllow("gif|jpg|");
    EXPECT_EQ(io->Parse(1048576), IIO::kParsed);
    const auto png = io->File("png");
    ASSERT_TRUE(png);
    // The bytes show a PNG, which the list lacks. The item still exists, so a page can tell a
    // refused file from a field that was not sent, but it holds no size, name or bytes.
    EXPECT_FALSE(png->Status());
    EXPECT_EQ(png->FileSize(), 0);
    EXPECT_EQ(png->FileName(), "");
    EXPECT_EQ(png->FileExt(), "");
    EXPECT_TRUE(png->Value().IsEmpty());
    const auto none = io->File("none");
    ASSERT_TRUE(none);
    // A file input left blank sends no name and no data and is not a refusal. A true status alone
    // therefore does not mean that a file arrived; the size must be looked at too.
    EXPECT_TRUE(none->Status());
    EXPECT_EQ(none->FileSize(), 0);
    // Bytes that show no type fall back to the name's extension, which must be allowed.
    EXPECT_EQ(io->File("zip")->FileExt(), "gif");
    EXPECT_TRUE(io->File("zip")->Status());
    EXPECT_EQ(io->File("path")->FileExt(), "gif");
    EXPECT_EQ(io->File("path")->FileName(), "..\\..\\config\\x.gif");  // kept as sent, never a path
    // The empty entry after the last "|" accepts nothing; a dot in a folder is no extension.
    EXPECT_FALSE(io->File("noext")->Status());
    EXPECT_FALSE(io->File("dotdir")->Status());
}

TEST_F(ReaderTest, ListsWithEmptyEntriesAcceptNoNamelessFile) {
    for (const char* list : {"|gif", "gif|", "gif||jpg", "|"}) {
        // The name "blob" has no extension. Compared naively, its empty extension would equal an
        // empty entry of the list and let the file in.
        Page io(site_,
                PostMultipart({{"f", "blob", "no known type"}, {"g", "a.GIF", "no known type"}}));
        io->SetAllow(list);
        EXPECT_EQ(io->Parse(1000), IIO::kParsed);
        EXPECT_FALSE(io->File("f")->Status()) << list;
        // The upper-case extension is accepted by each list that holds gif; the list "|" has no
        // usable entry and refuses it.
        EXPECT_EQ(io->File("g")->Status(), std::string_view(list) != "|") << list;
    }
}

TEST_F(ReaderTest, OfficeFilesAreTypedByByte44) {
    // The three bodies differ only in that byte. The first two are both named a.bin, so their
    // types cannot come from the name.
    Page io(site_, PostMultipart({{"doc", "a.bin", Compound(3)},
                                  {"xls", "a.bin", Compound(1)},
                                  {"other", "a.ppt", Compound(2)}}));
    // Has to precede the first File call, which reads the body and judges the uploads.
    io->SetAllow("doc|xls|ppt");
    EXPECT_EQ(io->File("doc")->FileExt(), "doc");
    EXPECT_EQ(io->File("xls")->FileExt(), "xls");
    EXPECT_EQ(io->File("other")->FileExt(), "ppt");
}

TEST_F(ReaderTest, PictureSizesComeFromTheirHeaders) {
    struct Case {
        const char* what;
        std::string file_name;
        std::string data;
        // The sizes are 16-bit and signed, which is why the wide pictures below do not come out
        // with their true width.
        int16_t width;
        int16_t height;
        const char* ext;
    };
    // A width of 70000 is 65536 + 4464, so its low half is 4464. The low half of 40000 is 40000
    // itself, above the signed maximum of 32767, and gives 0 while the height stays. A top-down
    // bitmap keeps its negative height. Names and bytes are crossed on purpose: a.bin with JPEG
    // bytes becomes jpg, and a GIF named a.jpg becomes gif. A sound file has a type but no size.
    const Case cases[] = {
        {"gif", "a.gif", Gif(100, 50), 100, 50, "gif"},
        {"png", "a.png", Png(300, 200), 300, 200, "png"},
        {"wide png", "a.png", Png(70000, 20), 4464, 20, "png"},  // the low half of the width
        {"too wide png", "a.png", Png(40000, 20), 0, 20, "png"},
        {"bmp", "a.bmp", Bmp(64, 32), 64, 32, "bmp"},
        {"top-down bmp", "a.bmp", Bmp(64, -32), 64, -32, "bmp"},
        {"jfif", "a.jpg", Jpeg(640, 480), 640, 480, "jpg"},
        {"progressive", "a.bin", Jpeg(176, 208, 0xC2), 176, 208, "jpg"},
        {"exif named jpg", "a.jpg", Jpeg(120, 90, 0xC0, true), 120, 90, "jpg"},
        {"gif named jpg", "a.jpg", Gif(7, 9), 7, 9, "gif"},
        {"wav", "a.wav", "RIFF\x24\x01\x01\x01WAVEfmt ", 0, 0, "wav"},
    };
    for (const Case& c : cases) {
        Page io(site_, PostMultipart({{"f", c.file_name, c.data}}));
        // Holds each type of the table, so that no case loses its size by being refused.
        io->SetAllow("gif|jpg|png|bmp|wav");
        EXPECT_EQ(io->Parse(1048576), IIO::kParsed) << c.what;
        const auto f = io->File("f");
        ASSERT_TRUE(f) << c.what;
        EXPECT_TRUE(f->Status()) << c.what;
        EXPECT_EQ(f->FileExt(), c.ext) << c.what;
        EXPECT_EQ(f->Width(), c.width) << c.what;
        EXPECT_EQ(f->Height(), c.height) << c.what;
    }
}

TEST_F(ReaderTest, BoundaryComesFromTheContentTypeOrTheBody) {
    const std::string body = Multipart("XyZ", {{"a", std::nullopt, "1"}, {"b", std::nullopt, "2"}});
    struct Case {
        const char* content_type;
        std::string body;
    };
    // The first header names no boundary, so it is taken from the body. In the others the
    // parameter name matches in any case, quotes are removed, and a parameter after the boundary
    // must not become part of it.
    const Case cases[] = {
        {"multipart/form-data", body},
        {"multipart/form-data; boundary=XyZ", body},
        {"Multipart/Form-Data; BOUNDARY=\"XyZ\"", body},
        {"multipart/form-data; boundary=\"XyZ\"; charset=gb2312", body},
        {"multipart/form-data; boundary=XyZ; charset=gb2312", body},
    };
    for (const Case& c : cases) {
        Page io(site_, Post(c.body, c.content_type));
        EXPECT_EQ(io->Parse(1000), IIO::kParsed) << c.content_type;
        EXPECT_EQ(io->Form("a"), "1") << c.content_type;
        EXPECT_EQ(io->Form("b"), "2") << c.content_type;
    }
    // The boundary keeps its case.
    Page other(site_, Post(body, "multipart/form-data; boundary=xyz"));
    // No delimiter in the body matches "xyz", yet the result is kParsed: it does not promise that
    // any field was found.
    EXPECT_EQ(other->Parse(1000), IIO::kParsed);
    EXPECT_EQ(other->Form("a"), "");
}

TEST_F(ReaderTest, MalformedBodiesKeepWhatIsWhole) {
    // A complete part that gives a the value 1; placed first, it shows whether later damage spoils
    // what was already read.
    const std::string head_a = "--B\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n";
    struct Case {
        const char* what;
        std::string body;
        std::string a;
        std::string b;
    };
    // A part counts only when a delimiter follows it, so an unclosed b is dropped although its
    // value is there. A header without a blank line loses its own part only, and the walk goes on
    // to b. A nameless part stops the walk, so the whole part b after it is not reached. With the
    // delimiter directly after the blank line there is no CR LF to take off, and the length must
    // not go below zero. The last two bodies end before the bytes that would follow a boundary.
    const Case cases[] = {
        {"no closing boundary",
         head_a + "--B\r\nContent-Disposition: form-data; name=\"b\"\r\n\r\n2", "1", ""},
        {"header without a blank line",
         "--B\r\nContent-Disposition: form-data; name=\"a\"\r\n--B\r\n"
         "Content-Disposition: form-data; name=\"b\"\r\n\r\n2\r\n--B--\r\n",
         "", "2"},
        {"no blank line at all", "--B\r\nContent-Disposition: form-data; name=\"a\"\r\n--B--", "",
         ""},
        {"a nameless part ends the walk",
         head_a + "--B\r\nContent-Disposition: form-data\r\n\r\nx\r\n--B\r\n"
                  "Content-Disposition: form-data; name=\"b\"\r\n\r\n2\r\n--B--\r\n",
         "1", ""},
        {"data shorter than its framing",
         "--B\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n--B--", "", ""},
        {"boundary at the very end", "--B", "", ""},
        {"boundary and one byte", "--B\r", "", ""},
    };
    for (const Case& c : cases) {
        Page io(site_, Post(c.body, "multipart/form-data; boundary=B"));
        // Damage inside the body is not reported by the result; only the missing fields show it.
        EXPECT_EQ(io->Parse(1000), IIO::kParsed) << c.what;
        EXPECT_EQ(io->Form("a"), c.a) << c.what;
        EXPECT_EQ(io->Form("b"), c.b) << c.what;
    }
}

TEST_F(ReaderTest, APartLargerThanTheLimitRefusesTheBody) {
    Page io(site_, PostMultipart({{"title", std::nullopt, "t"},
                                  {"f", "a.gif", Gif(1, 1) + std::string(4096, 'x')}}));
    // The file part has over 4096 bytes by itself, so the whole body is over the limit as well.
    EXPECT_EQ(io->Parse(4096), IIO::kTooLarge);
    EXPECT_EQ(io->Form("title"), "t");  // the lazy read within ten mebibytes still works
}

TEST_F(ReaderTest, DelimiterAcrossTheFirstPieceEdge) {
    // The first read delivers 102400 bytes; the CR LF, "--" and boundary after a file's data
    // ("\r\n--AaB03x", 12 bytes) start at every offset from 12 before that edge to 2 after it.
    const std::string head =
        "--AaB03x\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a.gif\"\r\n\r\n";
    const std::string tail =
        "\r\n--AaB03x\r\nContent-Disposition: form-data; name=\"t\"\r\n\r\nok\r\n--AaB03x--\r\n";
    for (int shift = -12; shift <= 2; ++shift) {
        // The head and the data together fill 102400 + shift bytes, so the delimiter starts
        // exactly there. With shift -5 the first read ends after CR LF, two hyphens and the A, and
        // the rest of the boundary comes with the second; with shift 0 all of it does.
        const std::size_t data_length = static_cast<std::size_t>(102400 + shift) - head.size();
        const std::string gif = Gif(8, 6);
        // Real GIF bytes in front let the width be checked too, and the filler holds nothing that
        // looks like a delimiter.
        const std::string data = gif + std::string(data_length - gif.size(), 'p');
        std::string body = head + data;
        body += tail;
        Page io(site_, Post(body, "multipart/form-data; boundary=AaB03x"));
        EXPECT_EQ(io->Parse(1048576), IIO::kParsed) << shift;
        const auto f = io->File("f");
        ASSERT_TRUE(f) << shift;
        // The exact size shows that the delimiter was found where it starts: missed, it would join
        // the file's data and the field after it would be lost.
        EXPECT_EQ(f->FileSize(), static_cast<int32_t>(data.size())) << shift;
        EXPECT_EQ(f->Width(), 8) << shift;
        EXPECT_EQ(io->Form("t"), "ok") << shift;
        // The pieces must also join into the whole body, with no byte lost or doubled at the edge.
        EXPECT_EQ(io->StreamToBinary().AsBytes().size(), body.size()) << shift;
    }
}

TEST_F(ReaderTest, ReadsOnlyThroughTheHostObjectsOfItsPage) {
    IIO direct;  // not created through the host: it has no page to read
    EXPECT_THROW(direct.QueryString("a"), platform::ComError);
    {
        // The braces end this page before the next check, so its request must not be left behind
        // for a reader that was never given one.
        Page io(site_, Get("/p.asp?a=1"));
        EXPECT_EQ(io->QueryString("a"), "1");
    }
    // A try block instead of EXPECT_THROW, because the error number is checked as well as the
    // type.
    try {
        direct.Parse(10);
        FAIL() << "a reader after the page has no request";
    } catch (const platform::ComError& e) {
        EXPECT_EQ(e.Number(), platform::err::kObjectRequired);
    }
}

}  // namespace
}  // namespace zv::markup
