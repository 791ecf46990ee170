// The project's drawings and facts as a user meets them, on a small Flutter app: the project map by
// folder and the screens as phone cards, each moved and zoomed by keyboard, a folder opened to its
// files, a card picked for its widget tree and opened in the editor; then the project's facts.
#include <gtest/gtest.h>

#include <fstream>

#include <fmt/format.h>

#include "projectmap/model.h"
#include "ui/journey.h"

namespace zorv::testing {
namespace {

using namespace std::chrono_literals;

void put(const std::filesystem::path& p, const std::string& text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Six screens, a dialog and a sheet among them, that call each other; a service and a model.
void write_flutter_app(const std::filesystem::path& root) {
  put(root / "pubspec.yaml", "name: shop_app\ndependencies:\n  flutter:\n    sdk: flutter\n  provider: ^6.0.0\n  http: ^1.2.0\n");
  put(root / "lib/main.dart", "import 'package:flutter/material.dart';\nimport 'screens/login_screen.dart';\n\n"
                              "void main() => runApp(MaterialApp(home: LoginScreen()));\n");
  put(root / "lib/screens/login_screen.dart",
      "import 'package:flutter/material.dart';\nimport 'home_screen.dart';\nimport '../services/api_client.dart';\n\n"
      "class LoginScreen extends StatelessWidget {\n  @override\n  Widget build(BuildContext context) {\n"
      "    return Scaffold(\n      appBar: AppBar(title: Text('Sign in')),\n      body: Column(children: [\n"
      "        TextField(decoration: InputDecoration(hintText: 'Email')),\n"
      "        ElevatedButton(onPressed: () => Navigator.push(context, MaterialPageRoute(builder: (_) => HomeScreen())), child: Text('Go')),\n"
      "      ]),\n    );\n  }\n}\n");
  put(root / "lib/screens/home_screen.dart",
      "import 'package:flutter/material.dart';\nimport 'details_page.dart';\nimport 'settings_view.dart';\n"
      "import '../widgets/confirm_dialog.dart';\nimport '../widgets/filter_sheet.dart';\nimport '../models/user.dart';\n\n"
      "class HomeScreen extends StatefulWidget {\n  @override\n  State<HomeScreen> createState() => _HomeScreenState();\n}\n\n"
      "class _HomeScreenState extends State<HomeScreen> {\n  @override\n  Widget build(BuildContext context) {\n"
      "    return Scaffold(\n      appBar: AppBar(title: Text('Orders')),\n      drawer: Drawer(child: ListView(children: [ListTile(title: Text('Settings'), onTap: () => push(SettingsView()))])),\n"
      "      body: ListView(children: [\n        ListTile(title: Text('Order 1'), onTap: () => push(DetailsPage())),\n"
      "        Card(child: Text('Total')),\n        TextButton(onPressed: () => showDialog(context: context, builder: (_) => ConfirmDialog()), child: Text('Clear')),\n"
      "        TextButton(onPressed: () => showModalBottomSheet(context: context, builder: (_) => FilterSheet()), child: Text('Filter')),\n"
      "      ]),\n      floatingActionButton: FloatingActionButton(onPressed: () {}, child: Icon(Icons.add)),\n"
      "      bottomNavigationBar: BottomNavigationBar(items: const []),\n      backgroundColor: Colors.white,\n    );\n  }\n}\n");
  put(root / "lib/screens/details_page.dart",
      "import 'package:flutter/material.dart';\n\nclass DetailsPage extends StatelessWidget {\n  @override\n"
      "  Widget build(BuildContext context) => Scaffold(appBar: AppBar(title: Text('Order')), body: Center(child: Image.network('x')));\n}\n");
  put(root / "lib/screens/settings_view.dart",
      "import 'package:flutter/material.dart';\n\nclass SettingsView extends StatelessWidget {\n  @override\n"
      "  Widget build(BuildContext context) => Scaffold(body: Column(children: [Switch(value: true, onChanged: null), Text('Dark mode')]));\n}\n");
  put(root / "lib/widgets/confirm_dialog.dart",
      "import 'package:flutter/material.dart';\n\nclass ConfirmDialog extends StatelessWidget {\n  @override\n"
      "  Widget build(BuildContext context) => AlertDialog(content: Text('Sure?'));\n}\n");
  put(root / "lib/widgets/filter_sheet.dart",
      "import 'package:flutter/material.dart';\n\nclass FilterSheet extends StatelessWidget {\n  @override\n"
      "  Widget build(BuildContext context) => Column(children: [Checkbox(value: false, onChanged: null)]);\n}\n");
  put(root / "lib/services/api_client.dart", "import '../models/user.dart';\n\nclass ApiClient {\n  Future<User> me() async => User();\n}\n");
  put(root / "lib/models/user.dart", "class User {\n  final String name = '';\n}\n");
  put(root / "android/app/src/main/AndroidManifest.xml",
      "<manifest>\n  <uses-permission android:name=\"android.permission.INTERNET\"/>\n  <data android:scheme=\"shopapp\"/>\n</manifest>\n");
  put(root / "android/app/build.gradle", "android {\n  defaultConfig {\n    applicationId \"com.example.shop\"\n  }\n}\n");
}

// The drawing's transform: [x, y, k].
constexpr const char* kView = R"js(
const t = document.querySelector('.graph svg > g').getAttribute('transform');
const m = /translate\(([-\d.e]+) ([-\d.e]+)\) scale\(([-\d.e]+)\)/.exec(t);
return m ? [Number(m[1]), Number(m[2]), Number(m[3])] : null;
)js";

// The drawing's transform once the view rests: while it moves only the canvas follows it.
Json view_at_rest(WebDriverSession& ui) {
  auto rest = ui.wait_until("!document.querySelector('.graph svg').classList.contains('off')");
  EXPECT_TRUE(rest) << why(rest);
  return *ui.script(kView);
}

// Arrows move the drawing, + and - zoom, 0 fits it back: all from the keyboard.
void move_and_zoom_by_keyboard(WebDriverSession& ui, std::string_view drawing) {
  ASSERT_TRUE(ui.tab_to(drawing));
  const Json fitted = *ui.script(kView);
  ASSERT_TRUE(fitted.is_array()) << fitted.dump();
  ASSERT_TRUE(ui.press({key::ArrowDown}));  // the drawing goes up: the view looks further down
  Json v = view_at_rest(ui);
  EXPECT_DOUBLE_EQ(v[1].get<double>(), fitted[1].get<double>() - 60) << v.dump();
  ASSERT_TRUE(ui.press({"\xee\x80\x94"}));  // ArrowRight
  v = view_at_rest(ui);
  EXPECT_DOUBLE_EQ(v[0].get<double>(), fitted[0].get<double>() - 60) << v.dump();
  ASSERT_TRUE(ui.press({"+", "+"}));
  v = view_at_rest(ui);
  EXPECT_NEAR(v[2].get<double>(), fitted[2].get<double>() * 1.5625, 1e-9) << v.dump();
  ASSERT_TRUE(ui.press({"-"}));
  EXPECT_NEAR(view_at_rest(ui)[2].get<double>(), fitted[2].get<double>() * 1.25, 1e-9);
  ASSERT_TRUE(ui.press({"0"}));
  EXPECT_EQ(view_at_rest(ui), fitted);
  // Moving, the drawing is painted on the canvas; at rest its boxes are back in the page.
  auto back = ui.wait_until("!document.querySelector('.graph svg').classList.contains('off') && !!document.querySelector('.graph g[data-id]')");
  EXPECT_TRUE(back) << why(back);
}

TEST(ScreensJourneys, TheMapAndTheScreensOfAFlutterAppAreDrawnMovedByKeyboardAndOpenTheirFiles) {
  Journey j("drawings");
  REQUIRE_JOURNEY(j);
  const auto project = j.home() / "Projects" / "shop_app";
  write_flutter_app(project);
  j.configure_provider();  // else the first view is the set-up
  const Json imported = j.invoke("import_project", {{"path", project.string()}});
  const std::string id = imported["id"];
  const std::string files = "#/project/" + id + "/files/";
  const Json gone = j.invoke("import_project", {{"path", j.make_project("gone_app").string()}});

  j.start();
  auto& ui = j.ui();
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Open shop_app")));

  // The project map: built on first sight, one box per folder.
  ASSERT_TRUE(ui.click(*ui.wait_for_named("link", "Project map")));
  auto laid = ui.wait_until("document.querySelector('.graph')?.dataset.layout === 'layered'", 30s);
  ASSERT_TRUE(laid) << why(laid) << *ui.script("return document.body.innerText;");
  EXPECT_EQ(*ui.script("return [...document.querySelectorAll('.graph g[data-id]')].map((g) => g.dataset.id).sort();"),
            Json({"lib", "lib/models", "lib/screens", "lib/services", "lib/widgets"}));
  EXPECT_TRUE(std::filesystem::exists(project / ".zorv" / "project-map.json"));
  j.screenshot("map");
  move_and_zoom_by_keyboard(ui, "Folders of the project and their imports");
  j.expect_accessible("map");
  // A rebuild is heard when it starts and when it ends, wherever the focus is.
  j.listen_as_screen_reader();
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Rebuild")));
  auto rebuilt = ui.wait_until("window.__heard.includes('The project map is rebuilt.')", 60s);
  EXPECT_TRUE(rebuilt) << j.heard().dump(1);
  EXPECT_TRUE(*ui.script("return window.__heard.includes('Building the project map…');")) << j.heard().dump(1);

  // A folder opens to its files; a file opens in the editor's route.
  ASSERT_TRUE(ui.click(*ui.find(".as-table summary")));
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "lib/screens")));
  ASSERT_TRUE(ui.wait_until("document.activeElement?.tagName === 'H2' && document.activeElement.innerText === 'lib/screens'"));
  // The files come from the map's worker, a moment after the heading.
  ASSERT_TRUE(ui.wait_until("document.querySelectorAll('.side .files a').length > 0"));
  EXPECT_EQ(*ui.script("return [...document.querySelectorAll('.side .files a')].map((a) => a.innerText);"),
            Json({"details_page.dart", "home_screen.dart", "login_screen.dart", "settings_view.dart"}));
  ASSERT_TRUE(ui.type(*ui.find_named("textbox", "Search files and symbols"), "apicl"));
  ASSERT_TRUE(ui.wait_until("document.querySelector('.side .files a')?.innerText === 'lib/services/api_client.dart'"));
  j.screenshot("map-search");
  j.expect_accessible("map with a folder open");
  ASSERT_TRUE(ui.click(*ui.find_named("link", "lib/services/api_client.dart")));
  ASSERT_TRUE(ui.wait_until("location.hash === '" + files + "lib/services/api_client.dart'"));

  // The screens: phone cards joined by their navigation.
  ASSERT_TRUE(ui.click(*ui.wait_for_named("link", "Screens")));
  laid = ui.wait_until("document.querySelector('.graph')?.dataset.layout === 'layered'", 30s);
  ASSERT_TRUE(laid) << why(laid) << *ui.script("return document.body.innerText;");
  EXPECT_EQ(*ui.script("return [...document.querySelectorAll('.graph g[data-id]')].map((g) => g.dataset.id).sort();"),
            Json({"ConfirmDialog", "DetailsPage", "FilterSheet", "HomeScreen", "LoginScreen", "SettingsView"}));
  EXPECT_EQ(*ui.script("return document.querySelector('.summary').innerText;"),
            "4 screens, 1 dialog, 1 bottom sheet · 5 navigation links");
  EXPECT_NE(ui.text(*ui.find(".graph"))->find("Sign in"), std::string::npos);
  j.screenshot("screens");
  move_and_zoom_by_keyboard(ui, "Screens and the navigation between them");
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Refresh")));
  rebuilt = ui.wait_until("window.__heard.includes('The screen graph is rebuilt.')", 60s);
  EXPECT_TRUE(rebuilt) << j.heard().dump(1);
  EXPECT_TRUE(*ui.script("return window.__heard.includes('Building the screen graph…');")) << j.heard().dump(1);

  // A card picked: its widget tree, folding; then its file opened.
  // The driver clicks an element's middle and takes no SVG part: fitted, the middle of this drawing is
  // the middle layer's one card.
  auto clicked = ui.click(*ui.find(".graph"));
  ASSERT_TRUE(clicked) << why(clicked);
  ASSERT_TRUE(ui.wait_until("document.querySelector('.side h2')?.innerText === 'HomeScreen'"));
  EXPECT_EQ(*ui.script("return [...document.querySelectorAll('.side .targets li')].map((li) => li.innerText);"),
            Json({"ConfirmDialog", "DetailsPage", "FilterSheet", "SettingsView"}));
  // The tree is read when the card is picked.
  auto tree = ui.wait_until("document.querySelector('.side .tree summary .widget')?.innerText === 'Scaffold'");
  EXPECT_TRUE(tree) << why(tree) << *ui.script("return document.querySelector('.side').innerText;");
  j.screenshot("screen-picked");
  // The hidden canvas a pan starts from is painted to match at rest: the picked card's outline is on it.
  auto ready = ui.wait_until(R"js((() => {
    const c = document.querySelector('.graph canvas'), cr = c.getBoundingClientRect();
    const r = document.querySelector('.graph g[data-id="HomeScreen"]').getBoundingClientRect();
    const s = c.width / cr.width;
    const px = c.getContext('2d').getImageData((r.left - cr.left) * s, (r.top - cr.top) * s, r.width * s, r.height * s).data;
    let outline = 0;
    for (let i = 0; i < px.length; i += 4) if (px[i] > 225 && Math.abs(px[i + 1] - 210) < 25 && Math.abs(px[i + 2] - 122) < 30) outline++;
    return outline > 40;
  })())js", 10s);
  EXPECT_TRUE(ready) << why(ready);
  j.expect_accessible("screens");
  ASSERT_TRUE(ui.click(*ui.find_named("link", "lib/screens/home_screen.dart")));
  ASSERT_TRUE(ui.wait_until("location.hash === '" + files + "lib/screens/home_screen.dart'"));

  // The facts of the project.
  ASSERT_TRUE(ui.click(*ui.wait_for_named("link", "Facts")));
  auto facts = ui.wait_until("document.querySelector('.totals')", 30s);
  ASSERT_TRUE(facts) << why(facts);
  const auto page = *ui.text(*ui.find(".facts-view"));
  for (const char* want : {"provider (pub)", "http (pub)", "INTERNET", "shopapp", "com.example.shop", "lib/screens/home_screen.dart", "lib/services/api_client.dart"})
    EXPECT_NE(page.find(want), std::string::npos) << want << "\n" << page;
  j.screenshot("facts");
  j.expect_accessible("facts");

  // A project whose folder is gone: its scan fails, and the facts of the one before are not shown
  // as if they were its own.
  std::filesystem::remove_all(j.home() / "Projects" / "gone_app");
  ASSERT_TRUE(ui.click(*ui.find_named("combobox", "Project")));
  ASSERT_TRUE(ui.click(*ui.find("#project-switcher option[value='" + gone["id"].get<std::string>() + "']")));
  auto refused = ui.wait_for_named("alert", "Not a directory: " + (j.home() / "Projects" / "gone_app").string(), 30s);
  ASSERT_TRUE(refused) << why(refused);
  EXPECT_FALSE(*ui.script("return !!document.querySelector('.totals') || document.body.innerText.includes('provider (pub)');"));
  j.screenshot("facts-gone");
}

// A map stored in the project with `files` files of 12 symbols each.
void store_map(const std::filesystem::path& project, int files) {
  projectmap::ProjectMap m;
  m.generated_at = "0";
  m.root_name = project.filename().string();
  for (int f = 0; f < files; ++f) {
    projectmap::MapNode n;
    n.id = "lib/feature_" + std::to_string(f) + ".dart";
    n.name = n.id.substr(4);
    n.lang = "dart";
    n.layer = "ui";
    n.loc = 40;
    for (int s = 0; s < 12; ++s) n.symbols.push_back({"FeatureWidget" + std::to_string(f) + "Part" + std::to_string(s), "class"});
    m.nodes.push_back(std::move(n));
  }
  m.total_files = m.nodes.size();
  put(projectmap::project_map_path(project.string()), projectmap::write_project_map_json(m));
}

// A reply asked for unparsed: a small one as its text, a larger one (already from a size a parsed
// reply still carries in the script call) as its one-time address, which a worker of the page can
// fetch once and only once, gzip-compressed; a failure still rejects with its text. Asked for as
// usual, the large reply reaches the page parsed.
constexpr const char* kRawReplies = R"js(
const done = arguments[arguments.length - 1];
const [large, middle, small] = arguments;
const invoke = window.__ZORV__.invoke;
(async () => {
  const big = await invoke('project_map_get', { projectPath: large }, { raw: true });
  const mid = await invoke('project_map_get', { projectPath: middle }, { raw: true });
  const little = await invoke('project_map_get', { projectPath: small }, { raw: true });
  let failed;
  try { failed = await invoke('project_map_get', {}, { raw: true }); } catch (e) { failed = e; }
  const parsed = await invoke('project_map_get', { projectPath: large });
  const parsedMid = await invoke('project_map_get', { projectPath: middle });
  const source = "const inflated = (r) => new Response(r.body.pipeThrough(new DecompressionStream('gzip')));" +
    "const get = (a) => fetch(a, { cache: 'no-store' }).then(async (r) => (r.ok ? [r.headers.get('Content-Type'), (await inflated(r).json()).nodes.length] : r.status), () => 'refused');" +
    'onmessage = async (e) => { const out = []; for (const a of e.data) out.push([await get(a), await get(a)]); postMessage(out); };';
  const worker = new Worker(URL.createObjectURL(new Blob([source], { type: 'text/javascript' })));
  const fetched = await new Promise((resolve) => { worker.onmessage = (e) => resolve(e.data); worker.postMessage([big.address, mid.address]); });
  done({ big: Object.keys(big), mid: Object.keys(mid), fetched, little: JSON.parse(little.text).nodes.length, failed,
         parsed: [parsed.nodes.length, parsedMid.nodes.length] });
})().catch((e) => done({ error: String(e) }));
)js";

TEST(ScreensJourneys, AnUnparsedReplyReachesAWorkerOnceByItsAddress) {
  Journey j("raw-replies");
  REQUIRE_JOURNEY(j);
  const auto large = j.make_project("large_app"), middle = j.make_project("middle_app"), small = j.make_project("small_app");
  store_map(large, 4000);  // about 2 MB: over the size a script call carries
  store_map(middle, 300);  // about 180 KB
  store_map(small, 3);
  j.start();
  auto got = j.ui().async_script(kRawReplies, Json::array({large.string(), middle.string(), small.string()}));
  ASSERT_TRUE(got && !got->contains("error")) << why(got) << (got ? got->dump() : "");
  EXPECT_EQ((*got)["big"], Json::array({"address"}));
  EXPECT_EQ((*got)["mid"], Json::array({"address"}));
  ASSERT_EQ((*got)["fetched"].size(), 2u) << got->dump();
  for (const auto& [fetched, nodes] : {std::pair{(*got)["fetched"][0], 4000}, {(*got)["fetched"][1], 300}}) {
    EXPECT_EQ(fetched[0], Json::array({"application/gzip", nodes}));
    EXPECT_TRUE(fetched[1].is_number() || fetched[1] == "refused") << got->dump();  // the name works once
  }
  EXPECT_EQ((*got)["parsed"], Json::array({4000, 300}));
  EXPECT_EQ((*got)["little"], 3);
  EXPECT_TRUE((*got)["failed"].is_string()) << got->dump();
}

// A graph file laid out by hand is shown as it is, also when two of its nodes share a name: both
// are in the drawing and both are rows of the table.
TEST(ScreensJourneys, AStoredGraphWithTwoNodesOfOneNameListsBothInTheTable) {
  Journey j("screens-same-name");
  REQUIRE_JOURNEY(j);
  j.configure_provider();
  const auto project = j.make_project("twins_app");
  const auto node = [](const char* file) {
    return Json{{"id", "HomeScreen"}, {"name", "HomeScreen"}, {"file", file}, {"node_type", "screen"}, {"navigates_to", Json::array()}};
  };
  put(project / ".zorv" / "screen-graph.json",
      Json{{"generated_at", "2026-01-01T00:00:00+00:00"}, {"root_name", "twins_app"}, {"total_screens", 2}, {"total_dialogs", 0},
           {"total_sheets", 0}, {"nodes", {node("lib/a/home_screen.dart"), node("lib/b/home_screen.dart")}}, {"edges", Json::array()}}
          .dump());
  j.invoke("import_project", {{"path", project.string()}});
  j.start();
  auto& ui = j.ui();
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Open twins_app")));
  ASSERT_TRUE(ui.click(*ui.wait_for_named("link", "Screens")));
  auto laid = ui.wait_until("document.querySelector('.graph')?.dataset.layout === 'layered'", 30s);
  ASSERT_TRUE(laid) << why(laid);
  EXPECT_EQ(*ui.script("return document.querySelectorAll('.graph g[data-id]').length;"), 2);
  ASSERT_TRUE(ui.click(*ui.find(".as-table summary")));
  auto rows = ui.wait_until("document.querySelectorAll('.as-table tbody tr').length === 2", 10s);
  EXPECT_TRUE(rows) << why(rows) << *ui.script("return document.querySelector('.screens-view').innerText;");
  EXPECT_EQ(*ui.script("return [...document.querySelectorAll('.as-table tbody td a')].map((a) => a.innerText);"),
            Json({"lib/a/home_screen.dart", "lib/b/home_screen.dart"}));
}

// A map file edited by hand or merged by git may list one file twice: the folder's files and a search
// list both entries rather than breaking the side list.
TEST(ScreensJourneys, AStoredMapThatListsAFileTwiceShowsBothInTheSideList) {
  Journey j("map-same-file");
  REQUIRE_JOURNEY(j);
  j.configure_provider();
  const auto project = j.make_project("merged_map_app");
  const Json node{{"id", "lib/app.dart"}, {"name", "app.dart"},           {"lang", "dart"},
                  {"layer", "ui"},         {"loc", 10},                     {"symbols", Json::array()},
                  {"imports", Json::array()}};
  j.invoke("import_project", {{"path", project.string()}});
  // The import's own build writes the file: once it is there, the merged one goes over it.
  ASSERT_TRUE(eventually([&] { return !j.invoke("project_map_get", {{"projectPath", project.string()}}).is_null(); }, 30s));
  put(projectmap::project_map_path(project.string()),
      Json{{"generated_at", "0"}, {"root_name", "merged_map_app"}, {"total_files", 2}, {"total_loc", 20},
           {"languages", {{"dart", 2}}}, {"layers", {{"ui", 2}}}, {"nodes", {node, node}}, {"edges", Json::array()}}
          .dump());
  j.start();
  auto& ui = j.ui();
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Open merged_map_app")));
  ASSERT_TRUE(ui.click(*ui.wait_for_named("link", "Project map")));
  // The table's summary is there, hidden, until the map is drawn.
  auto drawn = ui.wait_until("document.querySelector('.as-table')?.style.visibility === ''", 30s);
  ASSERT_TRUE(drawn) << why(drawn) << *ui.script("return document.querySelector('main').innerText;");
  ASSERT_TRUE(ui.click(*ui.find(".as-table summary")));
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "lib")));
  auto listed = ui.wait_until("document.querySelectorAll('.side .files a').length === 2", 30s);
  ASSERT_TRUE(listed) << why(listed) << *ui.script("return document.querySelector('main').innerText;");
  ASSERT_TRUE(ui.type(*ui.find_named("textbox", "Search files and symbols"), "app"));
  auto found = ui.wait_until("document.querySelector('.side [role=status]')?.innerText === '2 matches' && document.querySelectorAll('.side .files a').length === 2", 30s);
  EXPECT_TRUE(found) << why(found) << *ui.script("return document.querySelector('main').innerText;");
}

// Holds the layout worker's answers back six seconds, a layout as slow as a large map's on a busy
// machine, and notes when each arrives and when the page hands the whole map to the map worker.
constexpr const char* kSlowLayout = R"js(
const Real = window.Worker;
window.__laidAt = [];
window.__wholeAt = [];
window.Worker = class extends Real {
  constructor(url, options) {
    super(url, options);
    this.kind = options?.name;
  }
  get onmessage() { return super.onmessage; }
  set onmessage(f) {
    super.onmessage = this.kind !== 'layout' ? f : (e) => setTimeout(() => { window.__laidAt.push(performance.now()); f.call(this, e); }, 6000);
  }
  postMessage(m, transfer) {
    if (this.kind === 'map' && m?.op === 'whole') window.__wholeAt.push(performance.now());
    return super.postMessage(m, transfer);
  }
};
)js";

// The whole map (searches, a folder's files) is read once the drawing is done, not beside a slow
// layout, and still without a search asking for it.
TEST(ScreensJourneys, TheWholeMapIsReadOnceTheDrawingIsDone) {
  Journey j("map-whole-after-layout");
  REQUIRE_JOURNEY(j);
  j.configure_provider();
  const auto project = j.make_project("slow_layout_app");
  j.invoke("import_project", {{"path", project.string()}});
  ASSERT_TRUE(eventually([&] { return !j.invoke("project_map_get", {{"projectPath", project.string()}}).is_null(); }, 30s));
  store_map(project, 300);
  j.start();
  auto& ui = j.ui();
  ASSERT_TRUE(ui.script(kSlowLayout));
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Open slow_layout_app")));
  ASSERT_TRUE(ui.click(*ui.wait_for_named("link", "Project map")));
  auto laid = ui.wait_until("document.querySelector('.graph')?.dataset.layout === 'layered'", 30s);
  ASSERT_TRUE(laid) << why(laid);
  auto whole = ui.wait_until("window.__wholeAt.length > 0", 30s);
  ASSERT_TRUE(whole) << why(whole);
  const Json at = *ui.script("return [window.__laidAt, window.__wholeAt];");
  ASSERT_EQ(at[0].size(), 1u) << at.dump();
  EXPECT_GT(at[1][0].get<double>(), at[0][0].get<double>()) << at.dump();
  // What it is for: a search is answered from it.
  ASSERT_TRUE(ui.type(*ui.find_named("textbox", "Search files and symbols"), "Widget7Part3"));
  auto found = ui.wait_until("/^[1-9][0-9]* match/.test(document.querySelector('.side [role=status]')?.innerText ?? '')", 30s);
  EXPECT_TRUE(found) << why(found) << *ui.script("return document.querySelector('main').innerText;");
}

// A workspace whose app lives in a subfolder: its screens are found, and the facts say where they
// looked for dependencies rather than that the project has none.
TEST(ScreensJourneys, TheFactsOfAWorkspaceSayWhereDependenciesWereLookedFor) {
  Journey j("facts-workspace");
  REQUIRE_JOURNEY(j);
  j.configure_provider();
  const auto root = j.home() / "Projects" / "shop_workspace";
  write_flutter_app(root / "apps" / "shop");
  put(root / "melos.yaml", "name: shop_workspace\npackages:\n  - apps/*\n");
  j.invoke("import_project", {{"path", root.string()}});
  j.start();
  auto& ui = j.ui();
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Open shop_workspace")));
  ASSERT_TRUE(ui.click(*ui.wait_for_named("link", "Facts")));
  auto facts = ui.wait_until("document.querySelector('.totals')", 30s);
  ASSERT_TRUE(facts) << why(facts);
  const auto page = *ui.text(*ui.find(".facts-view"));
  EXPECT_NE(page.find("apps/shop/lib/screens/home_screen.dart"), std::string::npos) << page;
  EXPECT_EQ(*ui.script("return document.querySelector('#facts-deps').parentElement.querySelector('p').innerText;"),
            "None in the dependencies of the project folder's own pubspec.yaml or package.json (Gradle files and "
            "subfolders are not read).");
  j.screenshot("facts");
}

// On a screen of twice the pixels and with the desktop's text half as large again (which the engine
// shows as the whole page zoomed), the drawing's canvas has a pixel for each of the screen's: drawn
// at the page's own pixels and enlarged, its arrows and moving cards were blurred.
TEST(ScreensJourneys, TheDrawingsCanvasIsAsSharpAsTheScreenAtEveryScale) {
  struct Case {
    std::string name, variable, value;
    int screen_w, screen_h;
    double ratio;  // the screen's pixels per CSS pixel
  };
  const std::vector<Case> cases = {
      {"scale-2", "GDK_SCALE", "2", 2560, 1440, 2},
      {"text-1.5", "GDK_DPI_SCALE", "1.5", 1920, 1080, 1.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Journey j("drawings-" + c.name, c.screen_w, c.screen_h);
    REQUIRE_JOURNEY(j);
    j.set_env(c.variable, c.value);
    const auto project = j.home() / "Projects" / "shop_app";
    write_flutter_app(project);
    j.configure_provider();
    const std::string id = j.invoke("import_project", {{"path", project.string()}})["id"];
    j.start();
    auto& ui = j.ui();
    // The driver's clicks land off their mark in a zoomed page: the address opens the view.
    ASSERT_TRUE(ui.script("location.hash = arguments[0];", Json::array({"#/project/" + id + "/screens"})));
    auto laid = ui.wait_until("document.querySelector('.graph')?.dataset.layout === 'layered' && document.querySelector('.graph canvas')?.width > 0", 30s);
    ASSERT_TRUE(laid) << why(laid) << *ui.script("return document.body.innerText;");
    auto sharp = ui.wait_until(fmt::format(R"js((() => {{
      const c = document.querySelector('.graph canvas'), r = c.getBoundingClientRect();
      return Math.abs(c.width / r.width - {0}) < 0.02 && Math.abs(c.height / r.height - {0}) < 0.02;
    }})())js", c.ratio), 10s);
    EXPECT_TRUE(sharp) << why(sharp) << *ui.script(
        "const c = document.querySelector('.graph canvas'), r = c.getBoundingClientRect(); return [c.width, c.height, r.width, r.height, devicePixelRatio];");
    j.screenshot("screens");
  }
}

}  // namespace
}  // namespace zorv::testing
