// A front page opened on the test site for the page operations: the rows it needs are put into
// the database first, then the page's body is read back in a short form.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "front_site.hpp"
#include "zv/markup/ixml.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/platform/xml.hpp"

namespace zv::front {

class PageFixture : public ::testing::Test {
protected:
    // Opens the page for the target ("/staple.asp?StapleId=5") with the Accept header.
    ICore& Open(const std::string& target,
                const std::string& accept = "text/vnd.wap.wml, image/gif") {
        const std::string script = target.substr(0, target.find('?'));
        page_ = site_.Open(testing::RequestBuilder(target)
                               .Header("Host", "wap.example")
                               .Header("Accept", accept)
                               .Build(),
                           script);
        return *page_.core;
    }
    // The body's XML with the carried parameters and the links' fixed title left out.
    std::string Body() const {
        std::string xml = page_.core->XMLParser()->Body()->Xml();
        xml = platform::Replace(xml, "&amp;MEMID=%24%28MEMID%29&amp;CoopId=%24%28CoopId%29", "");
        xml = platform::Replace(xml, "?MEMID=%24%28MEMID%29&amp;CoopId=%24%28CoopId%29", "");
        xml = platform::Replace(xml, " title=\"确定\"", "");
        if (xml == "<body/>") return "";
        xml = platform::Replace(xml, "<body>", "");
        xml = platform::Replace(xml, "</body>", "");
        return xml;
    }
    void TearDown() override { page_.EndUnsent(); }
    // A section row; the other columns keep their defaults.
    void AddStaple(int id, int follow, const std::string& mark, const std::string& title,
                   const std::string& more = "", const std::string& values = "") {
        site_.Sql("INSERT INTO ZAVIO_STAPLE (SeqId,Follow,Mark,Title" + more + ") VALUES (" +
                  std::to_string(id) + "," + std::to_string(follow) + ",'" + mark + "','" + title +
                  "'" + values + ")");
    }
    void AddContent(int id, int staple, const std::string& mark, const std::string& title,
                    const std::string& more = "", const std::string& values = "") {
        site_.Sql("INSERT INTO ZAVIO_CONTENT (SeqId,StapleId,Mark,Title,Examine,Intime" + more +
                  ") VALUES (" + std::to_string(id) + "," + std::to_string(staple) + ",'" + mark +
                  "','" + title + "',1," + std::to_string(1700000000 + id) + values + ")");
    }

    testing::FrontSite site_;
    testing::FrontPage page_;
};

}  // namespace zv::front
