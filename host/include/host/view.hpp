// The viewport: the model as one self-contained HTML page (every part
// tessellated and embedded as binary glTF, drawn with three.js) and as a PNG
// picture of that page rendered by headless Chromium. See docs/chapters/viewport.md.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace host {

// The scene record the page draws beside the glTF: parts by sysid with their
// path, colour, attributes and facts; the tree of assemblies and parts; the
// annotation layers (lines and labels).
nlohmann::json view_scene(const std::string& title);
// The page of the current model; extra keys go into its scene record (the
// live view's "live" token and "revision").
std::string view_html(const std::string& title, const nlohmann::json& extra = nlohmann::json::object());
// Writes the page atomically: a failure leaves no file behind and any old one
// as it was. HostError naming the path on failure.
void write_view(const std::string& path);

// Views of `fluvane render`: "iso", "top", "front", "right".
bool is_view_name(const std::string& name);

struct RenderOptions {
  std::string view = "iso";
  int width = 1200, height = 800;
};
// HostError when the view or size is not valid.
void check_render_request(const RenderOptions& options);
// HostError when the view or size is not valid or no browser is installed:
// asked before a model is loaded, so that a bad request costs nothing.
void check_render(const RenderOptions& options);
// Renders the current model as a PNG at path (written atomically). HostError
// as check_render, or when the browser fails.
void render_view(const std::string& path, const RenderOptions& options);

// Headless Chromium, as the renderer and the tests drive it.
namespace browser {
// $FLUVANE_CHROMIUM, else chromium-headless-shell or chromium on PATH; empty
// when there is none.
std::string find();
// The page's DOM after it has run (the browser's --dump-dom); HostError when
// the browser fails or runs out of time.
std::string dump_dom(const std::string& url, int width, int height);
// A screenshot of the page, width x height CSS pixels at scale 1, to png_path.
void screenshot(const std::string& url, const std::string& png_path, int width, int height);
// file:// address of a local file, with an optional #fragment.
std::string file_url(const std::string& path, const std::string& fragment = {});
}  // namespace browser

}  // namespace host
