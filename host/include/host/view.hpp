// The viewport: the model as one self-contained HTML page (every part
// tessellated and embedded as binary glTF, drawn with three.js) and as a PNG
// picture of that page rendered by headless Chromium. See docs/chapters/viewport.md.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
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

// A text made when first read, on whichever thread reads it first (the live
// view's page, made only when a browser asks for it).
class LazyText {
public:
  explicit LazyText(std::function<std::string()> make) : make_(std::move(make)) {}
  const std::string& text() const {
    std::call_once(once_, [this] { text_ = make_(); });
    return text_;
  }

private:
  std::function<std::string()> make_;
  mutable std::once_flag once_;
  mutable std::string text_;
};

// The model's page as the shell's live view keeps it from one statement to
// the next: each part meshed once (MeshCache), and what a statement changed
// sent as that alone: the parts added, changed or gone, with the triangles
// of those whose triangles are new, and the tree's rows replaced.
class LivePage {
public:
  explicit LivePage(std::string title);
  ~LivePage();
  LivePage(const LivePage&) = delete;
  LivePage& operator=(const LivePage&) = delete;

  struct Update {
    // The change for a page drawing the model as the last update left it:
    // its record's length (4 bytes, little-endian), the record (JSON: the
    // revision, "removed", "parts", "objects" as {at, remove, insert},
    // "layers", "windows" when they changed, "reset" when every part is sent
    // again), the glTF's length and the glTF of the parts whose triangles it
    // replaces (a node without a mesh for a part that has none now).
    std::string change;
    // The whole page of the model now, its scene record with `extra`.
    std::shared_ptr<const LazyText> page;
  };
  // The model now against the last update: nothing when it shows nothing
  // else (the first update always answers). `extra` goes into the page's
  // scene record and its "revision" into the change. HostError when a shape
  // cannot be meshed; the next update then sends every part again.
  std::optional<Update> update(const nlohmann::json& extra);

private:
  struct State;
  std::unique_ptr<State> s_;
};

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
