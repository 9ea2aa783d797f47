#include "page_routes.h"

#include "control.h"
#include "form.h"

#include <cctype>

namespace testserver {

namespace {

// A page that fills the view; the script variables "clicks" and "presses" count the
// click and mousedown events it got ("document.title" names the path).
constexpr const char* page_template = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>%PATH%</title>
<style>html, body { margin: 0; width: 100%; height: 100%; background: #204060; }</style></head>
<body>
<script>
var clicks = 0;
var presses = 0;
document.addEventListener('click', function () { clicks++; });
document.addEventListener('mousedown', function () { presses++; });
</script>
</body></html>
)";

// The small page, its title the path as plain text.
std::string page_for(const std::string& request_path)
{
    std::string page = page_template;
    const std::string mark = "%PATH%";
    std::string path;
    for (const char c : request_path) {
        if (c != '<' && c != '>' && c != '&')
            path += c;
    }
    page.replace(page.find(mark), mark.size(), path);
    return page;
}

// A path of this server ("/" and not "//"), printable ASCII only.
bool is_own_path(const std::string& path)
{
    if (path.empty() || path[0] != '/' || (path.size() > 1 && (path[1] == '/' || path[1] == '\\')))
        return false;
    for (const char c : path) {
        if (c < 0x21 || c > 0x7e)
            return false;
    }
    return true;
}

// The small page, moving on to the address by script once it has loaded.
std::string moving_page_for(const std::string& request_path, const std::string& to)
{
    std::string literal = "\"";
    static const char* hex = "0123456789abcdef";
    for (const char c : to) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '/' || c == '?' || c == '=' || c == '&' || c == '.' || c == '-' || c == '_') {
            literal += c;
        } else {
            literal += "\\x";
            literal += hex[byte >> 4];
            literal += hex[byte & 15];
        }
    }
    literal += '"';
    std::string page = page_for(request_path);
    const std::string script = "<script>window.addEventListener('load', function () { location.replace(" + literal
                               + "); });</script>\n</body>";
    page.replace(page.find("</body>"), 7, script);
    return page;
}

} // namespace

void add_page_routes(httplib::Server& http, control& ctl)
{
    // The site's sign-in form (the browser dialog's server pages): logged with its
    // form items and answered with the small page; a rule answers in its place.
    http.Post("/login", [&ctl](const httplib::Request& req, httplib::Response& res) {
        ctl.serve(req, lower_ascii(req.path), res, [&req](httplib::Response& out) {
            out.set_content(page_for(req.path), "text/html; charset=utf-8");
        });
    });
    // Every POST under /account/ is logged with its headers and body; a rule for its
    // path answers in its place.
    http.Post(R"(/account/.*)", [&ctl](const httplib::Request& req, httplib::Response& res) {
        ctl.serve(req, lower_ascii(req.path), res, [&req](httplib::Response& out) {
            out.set_content(page_for(req.path), "text/html; charset=utf-8");
        });
    });
    // The site's pages by GET (where the sign-in leads, the archive view of a camera):
    // the small page; with the query item "move" (a path of this server) the page
    // moves on there once loaded, as the site's own pages do after an activation.
    http.Get(R"(/(site|account)/.*)", [&ctl](const httplib::Request& req, httplib::Response& res) {
        ctl.serve(req, lower_ascii(req.path), res, [&req](httplib::Response& out) {
            if (!req.has_param("move")) {
                out.set_content(page_for(req.path), "text/html; charset=utf-8");
                return;
            }
            const std::string to = req.get_param_value("move");
            if (!is_own_path(to)) {
                out.status = 400;
                out.set_content("\"move\" must be a path of this server", "text/plain");
                return;
            }
            out.set_content(moving_page_for(req.path, to), "text/html; charset=utf-8");
        });
    });
}

} // namespace testserver
