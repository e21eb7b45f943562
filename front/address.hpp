// How a link or image address of a front page is classed: a path of this site, an address of
// another host that a handset may follow, or one that no page may carry.
#pragma once

#include <string>
#include <string_view>

namespace zv::front {

enum class AddressKind {
    kSitePath,  // no scheme and no host: the carried parameters and the site root go in front
    kOutside,   // http, https (and wtai for links) or a "//" network path: kept as it stands
    kRefused,   // any other scheme (javascript:, data:, ...): the address is dropped
};

// Classes the address as a handset would read it: leading blanks and control characters are
// skipped and tabs and line ends inside are ignored, and "\" counts as "/" at its start.
AddressKind ClassifyAddress(std::string_view address, bool image = false);

// The part of the address after "http://" + host when it names this site's host and goes on
// with a path, a query or nothing: true and the rest in rest. A host followed by a network path
// ("//") or by anything else (a longer host name, "@", a port) is not this site.
bool CutSiteBase(std::string_view address, std::string_view site_base, std::string& rest);

// Whether the address leads to this site: a site path, or this site's host followed by one.
bool IsOwnAddress(std::string_view address, std::string_view site_base);

// Every occurrence of the placeholder in a page's XML text replaced by the value, except where it
// stands in an attribute value (of an element, or of markup inside a text element) that is no
// address of this site: there the placeholder is left out, so that the visitor's values never
// reach another host.
std::string FillOwnAddresses(std::string_view xml, std::string_view placeholder,
                             std::string_view value, std::string_view site_base);

}  // namespace zv::front
