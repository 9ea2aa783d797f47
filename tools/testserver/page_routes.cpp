#include "page_routes.h"

#include "control.h"
#include "form.h"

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
}

} // namespace testserver
