// ICore (ProgID "ZVFront.ICore"): the page builder of the visitor-facing site. A front page
// creates it after the kernel, sets Kernel, calls Initialize, asks it for the parts of the page
// and ends it with Terminate, which fills the per-visitor placeholders and writes the page.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zv/front/export.hpp"
#include "zv/platform/host.hpp"
#include "zv/platform/variant.hpp"

namespace zv::runtime {
class IRuntime;
class ITable;
}  // namespace zv::runtime

namespace zv::platform::xml {
class Element;
}

namespace zv::markup {
class IXML;
}

namespace zv::front {

class KeptHit;

// The members of ICore are grouped by the source file that holds them; each group of page
// operations lives in a file of its own (core.cpp, visitor.cpp, variables.cpp, links.cpp, ...).
class ZV_FRONT_API ICore : public platform::Object, public platform::PageObject {
public:
    using TablePtr = std::shared_ptr<runtime::ITable>;
    // The carried parameters: keys compared case-sensitively, kept in the order of first addition.
    using QueryList = std::vector<std::pair<std::string, platform::Variant>>;

    ICore();
    ~ICore() override;

    // ---- Page life cycle (core.cpp) ----

    // Takes the host objects into the library's per-thread state; OnEndPage releases them.
    void OnStartPage(const platform::ScriptingContext& context) override;
    void OnEndPage() override;
    // The page's kernel, shared through the per-thread state with the satellites of the page.
    void SetKernel(std::shared_ptr<runtime::IRuntime> kernel);
    // Once, after Kernel: the page tree, the head, the visitor, the partner, the visit counter.
    void Initialize();
    // Once, at the end: decorations, placeholders, export, release. Reports nothing.
    void Terminate() noexcept;

    // True when the request carried the cookie "COOKIE" with the value "1".
    bool Cookie() const noexcept { return cookie_; }
    const std::shared_ptr<markup::IXML>& XMLParser() const noexcept { return xml_; }
    // The empty value removes the key; any other value replaces it or adds it at the end.
    void SetQuery(std::string_view key, const platform::Variant& value);
    // The key's value; a key not carried reads as empty and is carried from now on.
    platform::Variant Query(std::string_view key);

    // The rows of the page, or null for none.
    const TablePtr& Staple() const noexcept { return staple_; }
    const TablePtr& Mapping() const noexcept { return mapping_; }
    const TablePtr& Content() const noexcept { return content_; }
    const TablePtr& User() const noexcept { return user_; }
    const TablePtr& Coop() const noexcept { return coop_; }

    // False: Terminate writes nothing.
    void SetExport(bool value) noexcept { export_ = value; }
    // The address of this page for return links.
    const std::string& Referer() const noexcept { return referer_; }
    // The client address.
    const std::string& IPAddr() const noexcept { return ip_addr_; }

    // Page background, applied when the page is decorated.
    void SetBackColor(std::string_view value) { back_color_ = std::string(value); }
    void SetBackImage(std::string_view value) { back_image_ = std::string(value); }
    // The head's background sound: the site path of the file under images/.
    void SetBackSound(std::string_view value);
    // Adds a line of style text to the head.
    void SetCSS(std::string_view value);

    // Answers the request with a redirection; the page ends at once.
    [[noreturn]] void Redirect(std::string_view url);
    // Two hidden inputs in the current form that carry the memory id and the partner.
    void setQuery();

    // ---- Front URLs and links (links.cpp) ----

    // Build mode: a site path gets every carried key with its placeholder and the site root; an
    // http, https or wtai address or a "//" network path stays as it is (no carried values go to
    // another host); an address of any other scheme (javascript:, data:, ...) gives "".
    // Fill mode (fill true): the placeholders of the carried keys get the visitor's values.
    std::string FormatURL(std::string_view in, bool fill = false);
    using ElementPtr = std::shared_ptr<platform::xml::Element>;
    // The image type to use for this handset.
    std::string getImageExt(std::string_view ext) const;
    // The address to put into an image element (a site image in a type the handset accepts);
    // "" for an address of a scheme other than http and https.
    std::string getImagePath(std::string_view path);
    // New elements, not yet in the page. img: an element, an image address, or the empty value.
    ElementPtr CreateA(std::string_view href, std::string_view title, const platform::Variant& img);
    ElementPtr CreateImg(std::string_view src, std::string_view title);
    ElementPtr createText(std::string_view in);

    // ---- Section checks, partner elements and paid sections (checks.cpp) ----

    // Load Staple, Mapping and Content on first use and answer whether the page may show them:
    // the section of "StapleId" exists and is not hidden; a content of "ContentId" exists, is
    // not hidden, is approved and belongs to that section or to the section it shows.
    bool CheckStaple();
    bool CheckMapping();
    bool CheckContent();

    // ---- Page caching (cache.cpp) ----

    // Decorates the finished page at once (body style, hit beacon) and stores it unfilled, by
    // name "index", "staple" or "content" (any letter case; any other stores nothing): with cache
    // true in the Application store for minutes, else as a file under cache/. id is the section
    // ("staple") or content ("content") id; follow and time are the content's section id and
    // Intime (its folder). A folder that cannot be made raises the error to the page.
    void SetExpires(std::string_view name, int32_t minutes, bool cache = false, int32_t id = 0,
                    int32_t follow = 0, int32_t time = 0);
    // A stored page in place of the page built so far, already decorated, so that Terminate only
    // fills it for this visitor: the XML text of the Application form, or the file of the file
    // form. False, with the page unchanged, when it is not a stored page tree.
    bool LoadStoredPage(std::string_view text);
    bool LoadStoredFile(const std::string& path);
    // The list page and the content page of the request (1 to 32767), which key stored pages.
    int16_t PageNo() const noexcept { return page_no_; }
    int16_t PageId() const noexcept { return page_id_; }

    // ExportContents and ExportContent set them to the pages they show.
    void SetPageNo(int16_t value) noexcept { page_no_ = value; }
    void SetPageId(int16_t value) noexcept { page_id_ = value; }

    // ---- Theme and section lists (lists.cpp) ----

    // Every argument is text as the page's template gives it; strStyle and strColor change nothing.
    void ExportText(std::string_view in);
    void ExportImage(std::string_view path, std::string_view title, std::string_view link);
    void ExportLink(std::string_view title, std::string_view link);
    // login_before / login_behind: "text&&address" items joined by "||".
    void ExportUserEntry(std::string_view login_before, std::string_view login_behind,
                         std::string_view space);
    void ExportThemes(std::string_view icon_or_title, std::string_view style,
                      std::string_view color, std::string_view prefix, std::string_view suffix,
                      std::string_view count, std::string_view staple_space,
                      std::string_view theme_space);
    void ExportTheme(std::string_view seq_id, std::string_view icon_or_title,
                     std::string_view style, std::string_view color, std::string_view prefix,
                     std::string_view suffix, std::string_view count,
                     std::string_view staple_space);
    void ExportStapleLogoOrTitle(std::string_view style, std::string_view color);
    void ExportStapleLogo();
    void ExportStapleTitle(std::string_view style, std::string_view color);
    void ExportStapleContent(std::string_view style, std::string_view color);
    void ExportStaples(std::string_view space);

    // ---- Content lists (contents.cpp) ----

    void ExportContentX(std::string_view type, std::string_view count, std::string_view staple,
                        std::string_view prefix_type, std::string_view prefix,
                        std::string_view suffix, std::string_view attach, std::string_view space,
                        std::string_view bytes);
    void ExportContents(std::string_view prefix_type, std::string_view prefix,
                        std::string_view suffix, std::string_view attach, std::string_view space,
                        std::string_view bytes);

    // ---- Content page and back links (content_page.cpp) ----

    void ExportContentTitle(std::string_view style, std::string_view color);
    void ExportContent();
    void ExportContentOwner();
    void ExportMarkerEntry(std::string_view prefix);
    void ExportBackStaple(std::string_view prefix, std::string_view title);
    void ExportBackTheme(std::string_view prefix, std::string_view title);
    void ExportBackHome(std::string_view prefix, std::string_view title);

    // ---- Media rendering and content markup (media.cpp) ----

    // The site address of the media row's list thumbnail, made on first need.
    std::string getMatterFront(runtime::ITable& row);

    // ---- Advertisements (ads.cpp) ----

    // The advertisement of that id, or one drawn at random for an id of 0 or less; each one
    // written counts one showing.
    void ExportAds(std::string_view id);

    // ---- Page variables and markup snippets (variables.cpp) ----

    // visitor false: the site values ("$(SiteName)", ...); true: the visitor values.
    std::string getVariables(std::string_view in, bool visitor = false);

    // ---- Stored pages kept as final bytes (rendered.cpp) ----

    // A stored page, from `source` (the stored file, or the Application entry's name) in the
    // version `stamp`. When its final bytes for this kind of visitor (markup, member or not,
    // image types, host) are kept, takes them with this visitor's values put in and gives true:
    // the page then goes straight to Terminate, which writes them. Otherwise false: the page
    // loads the stored page into its tree, and Terminate, which fills and writes it as usual,
    // keeps its final bytes for the next visitor of this kind.
    bool ServeRendered(const std::string& source, const std::string& stamp);
    // After ServeRendered gave true: the hit as it can be served again for the same request
    // without the page (KeptHit), or null when this visitor's page depends on what he brings
    // (a member, a guest record read from the database).
    std::shared_ptr<const KeptHit> TakeKeptHit() noexcept;

private:
    friend struct ICoreInternals;  // the tests' view of the private steps
    friend class KeptHit;

    // links.cpp
    // The carried keys as placeholders, "MEMID=%24%28MEMID%29&...", or "" when none is carried.
    const std::string& CarriedQuery();
    // The site's home path ("Zavio.Home"), read once per page: the site places it when it starts.
    const std::string& HomePath();
    // A path of the site not beginning with "/" under the home path, as the kernel's PathName
    // puts it there.
    std::string SitePath(std::string_view path);

    // core.cpp
    // The page tree, or the "object required" error before Initialize and after Terminate.
    markup::IXML& Tree() const;
    void InitPageHead();
    void SendCookieProbe();
    // Whether the visitor sends the probe cookie back; sends it otherwise.
    static bool ProbeCookie();
    void DetectImageTypes();
    static std::string FilterQueryString(std::string_view query);
    std::string GetClientIP() const;
    static bool IsValidIP(std::string_view text);
    static int32_t GetVisitCount();
    // Counts one visit of the home page, in one step of the store so that pages served at once
    // each count; the counter stops at the largest Long.
    static void CountVisit();
    // The same without waiting for a page that holds the Application lock, and only when the
    // count is in the store: false, counting nothing, otherwise.
    static bool TryCountVisit();
    static int16_t ReadPageNumber(std::string_view value);
    void ApplyBodyStyle();
    void ReleasePage() noexcept;

    // visitor.cpp
    void LoadVisitor();
    void LoadGuest();
    void FillGuestFirstUse();
    void LoadCoop();
    void FindCoopRoot();

    // variables.cpp
    // One visitor or request value of the page's end; no value when it could not be read.
    struct PageValue {
        std::string placeholder;  // "" stands for the time placeholders
        std::optional<std::string> value;
    };
    std::string FillSiteValues(std::string text) const;
    std::string FillVisitorValues(std::string text) const;
    // The visitor values in the order they are filled. tolerant false: the first value that
    // cannot be read raises its error; true: it is logged and left without a value.
    std::vector<PageValue> ReadVisitorValues(bool tolerant) const;
    // An element of an Application array that the site's statistics pages keep; the type
    // mismatch error when the entry is no array.
    static std::string ReadStatistics(std::string_view entry, int32_t index);
    static std::string ReplaceTimeVariables(platform::Date date, std::string_view text);
    // The same with each format's text made by the function.
    static std::string ReplaceTimeFormats(
        std::string_view text, const std::function<std::string(std::string_view)>& format);
    static std::string BuildLinkMarkup(std::string_view address, std::string_view text,
                                       std::string_view image, bool encode);
    static std::string BuildImageMarkup(std::string_view address, std::string_view alt,
                                        bool encode);
    static std::string EscapeXML(std::string_view text);

    // links.cpp
    std::string RewriteLinks(std::string_view text);
    static std::string RewriteImages(std::string_view text);
    void RewriteAdsLinks(int32_t id, std::string_view text);
    void ExportPublishLink();

    // images.cpp
    std::string GetHandsetImagePath(std::string_view address);

    // placeholders.cpp
    // Every per-visitor placeholder of the page's XML text filled; a step that fails leaves
    // only its own placeholders.
    std::string FillPlaceholders(std::string text);
    // The values that the page's end fills, each escaped for the place it goes in the XML text.
    std::string FillPageValues(const std::string& text) const;
    // The request and visitor values that FillPageValues fills, by placeholder.
    std::vector<PageValue> CollectPageValues() const;
    // The text without the characters that XML cannot hold (controls, non-characters, bytes
    // that are no UTF-8).
    static std::string DropXmlForbidden(std::string_view text);
    // The back-link placeholder that ResolveBackLink fills: "," and ")" in the fields are
    // written so that they never end a field or the placeholder.
    static std::string MakeBackLinkPlaceholder(std::string_view name, std::string_view prefix,
                                               std::string_view address, std::string_view title);
    std::string ResolveBackLink(std::string_view name, std::string text);
    std::string RewriteImageSources(std::string_view text, bool escaped);
    std::string FillContentPhone(std::string text);
    void ExportLogBeacon();

    // rendered.cpp
    // A per-visitor value that kept final bytes leave open, to be put in for each visitor.
    struct SpliceSlot {
        enum class Kind { kCarried, kReferer, kValue, kTime };
        Kind kind;
        std::string name;  // the carried key, the placeholder, or the time format
    };
    struct RenderedPage;
    // While set, the page's end fills markers for these slots instead of the visitor's values.
    std::string SpliceMarker(SpliceSlot slot) const;
    std::string RenderKey(const std::string& source) const;
    std::shared_ptr<RenderedPage> MakeRendered(const std::string& unfilled);
    // The kept bytes of a page built now whose unfilled text was built before, for this kind of
    // visitor, with his values put in; otherwise nullopt, and the page's end keeps them when the
    // text comes a second time.
    std::optional<std::string> ServeBuilt(const std::string& unfilled);
    // The kept bytes with this visitor's values put in; nullopt when one of the values cannot be
    // put in as it stands (then only the page's own end makes the same bytes).
    std::optional<std::string> Splice(const RenderedPage& page) const;
    // The value of each slot of the page for this visitor (none for the slots the page does not
    // use), and the bytes with them put in (nullopt when one cannot be put in as it stands).
    std::vector<std::optional<std::string>> SpliceValues(const RenderedPage& page) const;
    static bool FitsKeptBytes(const std::string& value);
    static std::optional<std::string> JoinSplice(
        const RenderedPage& page, const std::vector<std::optional<std::string>>& values);
    // The hit just served from the page's kept bytes with these values, for TakeKeptHit.
    void KeepHit(std::shared_ptr<const RenderedPage> page,
                 const std::vector<std::optional<std::string>>& values);
    // Keeps the bytes made for the loaded stored page; they are used for others only when they
    // give this visitor's page (written) exactly.
    void KeepRendered(std::shared_ptr<RenderedPage> page, std::string_view written) const;
    // cache.cpp: a stored page just loaded (or not) into the tree takes up ServeRendered's key.
    void AdoptCandidate(bool loaded) noexcept;

    // checks.cpp
    // The partner's links, texts and images for the current page, as markup text.
    // One row of the paid-section list: SeqId, Title, Mark, MISC_Visit, MISC_Fee, MISC_Type,
    // MISC_Code, MISC_Confirm.
    using MiscRow = std::vector<platform::Variant>;
    std::string GetCoopElements();
    void LoadMiscStaples();
    bool FindMiscBySeqId(int32_t id, MiscRow& row) const;
    bool FindMiscByMark(std::string_view mark, MiscRow& row) const;
    void ExportMiscHome(std::string_view title, int32_t id);
    void ExportMiscStaple(std::string_view title, int32_t id, std::string_view mark);

    // lists.cpp
    ElementPtr CreateStapleLink(const runtime::ITable& row, std::string_view address);
    void ExportThemeRow(runtime::ITable& theme, std::string_view icon_or_title,
                        std::string_view prefix, std::string_view suffix, std::string_view count,
                        std::string_view staple_space);

    // contents.cpp
    struct ContentListStyle;
    void PrepareListItem(runtime::ITable& content, runtime::ITable& matter,
                         const ContentListStyle& style);

    // content_page.cpp
    // A content row that CheckContent let through: present, visible and approved.
    bool ContentLoaded() const;
    void ExportContentTrade();
    void ExportNextContent();
    void ExportPrevContent();
    void ExportNeighbour(bool next);
    std::string PaidPrefixOfStaple() const;

    // media.cpp
    using TagAttributes = std::vector<std::pair<std::string, std::string>>;
    std::string GetMatterVariant(runtime::ITable& row, std::string_view letter,
                                 std::string_view width_key, std::string_view height_key);
    std::string getMatterPreview(runtime::ITable& row);
    std::string getMatterViewURL(runtime::ITable& row, int16_t kind, int32_t staple_id,
                                 int32_t content_id, int16_t width, int16_t height,
                                 std::string_view ext, std::string_view staple_mark);
    static std::string EncodeFileName(std::string_view text);
    static std::string FormatSuffix(int32_t hit, int32_t time, std::string_view suffix);
    void ExportContentMatter();
    void RenderContentBody(std::string_view body);
    static TagAttributes ParseTagAttributes(std::string_view text);
    static std::string GetTagAttribute(const TagAttributes& pairs, std::string_view key);
    void RenderTag(std::string_view name, const TagAttributes& pairs, bool forced);
    void RenderMatter(runtime::ITable& matter, const TagAttributes& pairs, bool forced);

    std::shared_ptr<markup::IXML> xml_;
    TablePtr user_;
    TablePtr coop_;
    int32_t partner_root_ = 0;
    bool partner_root_searched_ = false;
    QueryList query_;
    // The carried keys as a link's query takes them, for the keys of query_ they were made of: a
    // page builds dozens of links while the keys seldom change.
    std::vector<std::string> carried_keys_;
    std::string carried_query_;
    std::optional<std::string> home_;
    TablePtr staple_;
    TablePtr mapping_;
    TablePtr content_;
    bool cookie_ = false;
    std::string filtered_query_;
    std::string site_base_;
    std::string ip_addr_;
    bool accept_gif_ = false;
    bool accept_png_ = false;
    bool accept_jpg_ = false;
    bool accept_wbmp_ = false;
    bool export_ = true;
    bool decorated_ = false;
    std::string referer_;
    std::string back_color_;
    std::string back_image_;
    int16_t page_no_ = 1;
    int16_t page_id_ = 1;
    std::vector<SpliceSlot>* splice_slots_ = nullptr;
    std::optional<std::string> rendered_body_;  // kept bytes for this visitor, written by Terminate
    std::string rendered_type_;
    std::string candidate_key_;  // a stored page whose bytes are not kept, until it is loaded
    std::string candidate_stamp_;
    std::string pending_key_;  // the loaded stored page whose final bytes Terminate keeps
    std::string pending_stamp_;
    std::shared_ptr<const KeptHit> kept_hit_;
    bool guest_from_store_ = false;  // the guest record came from the Application store
    bool counted_visit_ = false;     // Initialize counted a visit of the home page
    bool started_ = false;           // OnStartPage ran and OnEndPage has not
    bool initialized_ = false;       // Initialize ran and the page has not been released
};

}  // namespace zv::front
