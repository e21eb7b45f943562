// Exporting a typical front page (a title, 30 links, 5 images, a form) through each of the site's
// stylesheets: with the compiled stylesheet kept between pages, and compiled anew for every page.
#include <benchmark/benchmark.h>

#include <string>

#include "zv/markup/ixml.hpp"
#include "zv/platform/host.hpp"
#include "zv/platform/xml.hpp"

namespace {

using zv::markup::IXML;
using zv::platform::Variant;

// Parallel to kAccept: one index picks both the doctype and the accepted type, and the
// stylesheet's file name is built from the same entry. Index 1, for example, gives xhtml,
// application/vnd.wap.xhtml+xml and xhtml.xsl. A new kind needs an entry in both arrays and a
// wider DenseRange below.
const char* const kKinds[] = {"wml", "xhtml", "html"};
const char* const kAccept[] = {"text/vnd.wap.wml", "application/vnd.wap.xhtml+xml", "text/html"};

std::string ConfigFolder() { return std::string(ZV_SOURCE_DIR) + "/site/config"; }

// The home page of a site as the front site builds it.
void BuildFrontPage(IXML& page, int kind) {
    // kind indexes both arrays unchecked, so it must be 0, 1 or 2.
    page.SetDoctype(kKinds[kind]);
    page.SetAccept(kAccept[kind]);
    page.SetTranslator(ConfigFolder());
    page.SetMeta("http-equiv", "cache-control", "no-cache");
    page.SetMeta("http-equiv", "cache-control", "max-age=0");
    page.SetTitle("移动门户首页");
    page.SetAlign("center");
    page.Println(Variant(page.CreateImg("/images/logo.gif", "加载中……")));
    page.Println(Variant("欢迎光临，今天是 2026-12-21"));
    page.SetAlign("left");
    // Five groups of six links. The first pass of a group also prints a numbered heading, and the
    // sixth prints a "more" link with Println in place of a title and separator. So i = 6 prints
    // heading 2 and then title 7 with StapleId=7, while i = 11 prints the "more" link with
    // StapleId=12. That makes 25 titled links and 5 "more" links.
    for (int i = 0; i < 30; ++i) {
        const std::string href = "/staple.asp?StapleId=" + std::to_string(i + 1) +
                                 "&MEMID=AbCdEfGhIjKlMnOpQrStUvWx&CoopId=0";
        if (i % 6 == 0) page.Println(Variant("【专题" + std::to_string(i / 6 + 1) + "】"));
        if (i % 6 == 5) {
            page.Println(Variant(page.CreateA(href, "更多……", Variant(""))));
        } else {
            page.Printf(Variant(
                page.CreateA(href, "栏目标题第" + std::to_string(i + 1) + "项", Variant(""))));
            page.Printf(Variant(" | "));
        }
    }
    for (int i = 0; i < 5; ++i) {
        // The link's text is empty here; the image markup goes in as the third argument, which the
        // text links above leave empty.
        page.Println(
            Variant(page.CreateA("/content.asp?ContentId=" + std::to_string(i), "",
                                 Variant(page.CreateImg("/images/pic" + std::to_string(i) + ".gif",
                                                        "加载中……", 96, 80)))));
    }
    page.Printf(Variant(page.CreateText("<b>公告</b>：本站新增铃声下载<br/>欢迎访问")));
    page.SetForm("staple.asp", "get", "", true);
    page.SetInput("MEMID", "hidden", "AbCdEfGhIjKlMnOpQrStUvWx", "", "", false);
    page.SetInput("CoopId", "hidden", "0", "", "", false);
    page.SetInput("StapleId", "hidden", "7", "", "", false);
    page.SetInput("PageNo", "text", "", "1/9页>>跳到", "页", false, 5, 5, "*N");
    page.SetInput("", "submit", "GO", "", "", false);
}

// The stylesheet kept compiled between pages (the export as the system does it).
void BM_ExportCached(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    IXML page;
    // Built once outside the loop, so the timing covers the export alone and each pass exports the
    // same page.
    BuildFrontPage(page, kind);
    std::size_t bytes = 0;
    for (auto _ : state) {
        // A new response for each pass keeps bytes the size of one export; a shared one would
        // gather the bodies of earlier passes.
        zv::platform::Response response;
        page.SetExport(response);
        bytes = response.Body().size();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetLabel(std::string(kKinds[kind]) + ".xsl, " + std::to_string(bytes) + " bytes");
}

// The stylesheet read and compiled again for every page.
void BM_ExportCompiledEachTime(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    IXML page;
    BuildFrontPage(page, kind);
    const std::string path = ConfigFolder() + "/" + kKinds[kind] + ".xsl";
    std::size_t bytes = 0;
    for (auto _ : state) {
        zv::platform::Response response;
        // Reading and compiling belong inside the loop, since they are the cost this benchmark
        // adds to the transformation.
        const auto compiled = zv::platform::xml::Stylesheet::Compile(path);
        // Transforms the page's document directly instead of calling SetExport, so any other work
        // SetExport does is missing from this figure.
        compiled.stylesheet->TransformInto(*page.Core(), response);
        bytes = response.Body().size();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetLabel(std::string(kKinds[kind]) + ".xsl, " + std::to_string(bytes) + " bytes");
}

// Building the page itself, for scale.
void BM_BuildFrontPage(benchmark::State& state) {
    // The page is constructed and destroyed within each pass, so both count towards the time. Only
    // kind 0, wml, is built.
    for (auto _ : state) {
        IXML page;
        BuildFrontPage(page, 0);
        benchmark::DoNotOptimize(page.Core().get());
    }
}

// DenseRange includes both ends: 0, 1 and 2, one run for each entry of kKinds.
BENCHMARK(BM_ExportCached)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExportCompiledEachTime)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildFrontPage)->Unit(benchmark::kMicrosecond);

}  // namespace
