/*
 * Writes a small Flutter project under root, one write_file call per source, with widget classes
 * whose constructor calls are the navigation the graph should find: a pushed route, a dialog
 * builder, a bottom-sheet builder, an onTap and plain calls. Around them it places near misses
 * that must not count as calls, and a class whose base is not a widget. It also places a second
 * HomeScreen in a later folder, a screen twelve folders deep and another one level deeper. The
 * rest are generated .g.dart and .freezed.dart files, test, ios and .dart_tool folders, and a link
 * from lib back to root. Callers give it a fresh folder, because create_directory_symlink throws
 * if lib/loop already exists.
 */
#include "screengraph/fixture_app.h"

#include "support/temp_dir.h"

namespace zorv::screengraph {

namespace fs = std::filesystem;
using zorv::testing::write_file;

void write_fixture_app(const fs::path& root) {
  // The entry file starts the app and names HomeScreen inside MaterialApp.
  write_file(root / "lib/main.dart", R"(import 'package:flutter/material.dart';

void main() => runApp(const MyApp());

class MyApp extends StatelessWidget {
  const MyApp({super.key});
  @override
  Widget build(BuildContext context) => MaterialApp(home: HomeScreen());
}
)");
  // HomeScreen reaches each kind of target by a different route: a pushed page route to
  // DetailsScreen, a dialog builder to ConfirmDialog and a bottom-sheet builder to FilterSheet.
  // Its Scaffold with an app bar and a floating button also gives the preview something to read,
  // and _HomeScreenState is a second class in the same file with its own build.
  write_file(root / "lib/screens/home_screen.dart", R"(import 'package:flutter/material.dart';

class HomeScreen extends StatelessWidget {
  const HomeScreen({super.key});

  @override
  Widget build(BuildContext context) {
    return Scaffold(
      appBar: AppBar(title: Text('Home')),
      body: Column(children: [
        Text('Welcome'),
        ElevatedButton(
          onPressed: () => Navigator.push(context, MaterialPageRoute(builder: (_) => DetailsScreen())),
          child: const Text('Details'),
        ),
        TextButton(
          onPressed: () => showDialog(context: context, builder: (_) => const ConfirmDialog()),
          child: const Text('Confirm'),
        ),
      ]),
      floatingActionButton: FloatingActionButton(
        onPressed: () => showModalBottomSheet(context: context, builder: (_) => FilterSheet()),
        child: Icon(Icons.filter_list),
      ),
    );
  }
}

class _HomeScreenState extends State<HomeScreen> {
  Widget build(BuildContext context) => const SizedBox();
}
)");
  // DetailsScreen is stateful, and its only outgoing call, to ProfilePage, sits in an onTap inside
  // its state class's build.
  write_file(root / "lib/screens/details_screen.dart", R"(class DetailsScreen extends StatefulWidget {
  @override
  State<DetailsScreen> createState() => _DetailsScreenState();
}

class _DetailsScreenState extends State<DetailsScreen> {
  Widget build(BuildContext context) => ListView(children: [ListTile(title: Text('Profile'), onTap: () => ProfilePage())]);
}
)");
  // ProfilePage extends ConsumerWidget, a base other than StatelessWidget or StatefulWidget.
  write_file(root / "lib/screens/profile_page.dart", "class ProfilePage extends ConsumerWidget {\n"
                                                     "  // none of these calls DetailsScreen:\n"
                                                     "  final a = MyDetailsScreen();\n"
                                                     "  final b = _DetailsScreen();\n"
                                                     "  final c = DetailsScreen.new;\n"
                                                     "  // after a letter that is not ASCII, this one counts:\n"
                                                     "  final d = \xC3\xA9SettingsView();\n"
                                                     "}\n");
  // SettingsView calls back to ProfilePage and DetailsScreen and sets a Colors.blueGrey
  // background, while SettingsPage in the same file extends ChangeNotifier rather than a widget
  // class.
  write_file(root / "lib/screens/settings_view.dart",
             "class SettingsView extends StatelessWidget {\n"
             "  Widget build(BuildContext c) => Scaffold(backgroundColor: Colors.blueGrey, body: Row(children: [\n"
             "    TextButton(onPressed: () => ProfilePage(), child: Text('Profile')),\n"
             "    TextButton(onPressed: () => DetailsScreen(), child: Text('Details')),\n"
             "  ]));\n"
             "}\n"
             "class SettingsPage extends ChangeNotifier {}\n");
  write_file(root / "lib/widgets/confirm_dialog.dart", R"(class ConfirmDialog extends StatelessWidget {
  const ConfirmDialog({super.key});
  Widget build(BuildContext context) => AlertDialog(title: Text('Sure?'));
}
)");
  // FilterSheet's call of SortSheet sits in a method other than build.
  write_file(root / "lib/widgets/filter_sheet.dart", R"(class FilterSheet extends StatefulWidget {
  FilterSheet();
  Widget more() => SortSheet();
}

class SortSheet extends StatelessWidget {
  SortSheet();
}
)");
  // Picker has no dialog ending in its name, only the AlertDialog base and its file name, and it
  // lives in lib/Test, which differs from the skipped top-level test folder in case and in place.
  write_file(root / "lib/Test/picker_dialog.dart", "class Picker extends AlertDialog {\n  Picker();\n}\n");
  // The first declaration of a name in the walk wins; this one comes after lib/screens.
  write_file(root / "lib/z_legacy/home_screen.dart", "class HomeScreen extends StatelessWidget {}\n");

  // lib counts as level 1, so appending d2 through d12 leaves deep_screen.dart at the twelfth
  // folder level, and d13 puts too_deep_screen.dart thirteen levels down.
  fs::path deep = root / "lib";
  for (int level = 2; level <= 12; ++level) deep /= "d" + std::to_string(level);
  write_file(deep / "deep_screen.dart", "class DeepScreen extends StatelessWidget {}\n");
  write_file(deep / "d13/too_deep_screen.dart", "class TooDeepScreen extends StatelessWidget {}\n");

  write_file(root / "lib/screens/home_screen.g.dart", "class GeneratedScreen extends StatelessWidget {}\n");
  write_file(root / "lib/screens/model.freezed.dart", "class FrozenScreen extends StatelessWidget {}\n");
  write_file(root / "test/widget_test.dart", "class HarnessScreen extends StatelessWidget {}\n");
  write_file(root / "ios/Runner/ios_screen.dart", "class IosScreen extends StatelessWidget {}\n");
  write_file(root / ".dart_tool/cache_screen.dart", "class CacheScreen extends StatelessWidget {}\n");
  // lib/loop points at ".." relative to lib, which is root itself, so a walk that followed links
  // would meet lib again inside lib without end.
  fs::create_directory_symlink("..", root / "lib/loop");
}

}  // namespace zorv::screengraph
