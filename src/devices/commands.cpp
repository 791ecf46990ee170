// The device commands. Tool runs are bounded by the context's time-outs; set-up tasks reply at once
// and report through `device_setup_progress`.
#include "devices/commands.h"

#include "app/context.h"
#include "app/dispatch.h"
#include "devices/adb.h"
#include "devices/emulator.h"
#include "devices/ios.h"
#include "devices/screenshot.h"
#include "devices/setup.h"
#include "devices/system_images.h"

namespace zorv::devices {

namespace {

// Gathers the three parts of the shared context that set-up tasks use, so every task works on the
// same ctx.devices.setups.
SetupDeps setup_deps(AppContext& ctx) { return {ctx.runtime, ctx.events, ctx.devices.setups}; }

// Ignores both context and arguments, so one function can serve any iOS command, whatever
// arguments that command declares.
Reply ios_unavailable(AppContext&, const Args&) { return reply_error(ios_requires_macos()); }

void register_android_commands(CommandTable& t) {
  // Every command that waits on adb runs off the command thread: an adb that hangs until its time-out
  // would otherwise hold up every other command of the window, poll after poll and input after input.
  // The screen panel sends its inputs one after the other, so they still reach the device in order.
  t.add("list_adb_devices", Mode::Async, {},
        [](AppContext& ctx, const Args&) { return reply_result(query_adb_devices(ctx.devices.timeouts)); });
  t.add("list_android_avds", Mode::Async, {},
        [](AppContext& ctx, const Args&) { return reply_written(list_avds_with_state(ctx.devices.timeouts)); });
  // Booting stays on the command thread because start_emulator only checks the AVD's files and
  // spawns the emulator detached, without waiting on adb.
  t.add("boot_avd", Mode::Sync, {text_arg("name")},
        [](AppContext&, const Args& a) { return reply_unit(launch_emulator(a.text("name"))); });
  t.add("boot_avd_opts", Mode::Sync,
        {text_arg("name"), bool_arg("headless"), bool_arg("cold"), bool_arg("wipe"), bool_arg("lowMemory")},
        [](AppContext&, const Args& a) {
          // Aggregate initialization is positional, so these flags must follow BootOptions' field
          // order: headless, cold, wipe, low_memory.
          const BootOptions options{a.flag("headless"), a.flag("cold"), a.flag("wipe"), a.flag("lowMemory")};
          return reply_unit(boot_avd_with_options(a.text("name"), options));
        });
  t.add("stop_emulator", Mode::Async, {text_arg("serial")}, [](AppContext& ctx, const Args& a) {
    return reply_unit(stop_emulator(a.text("serial"), ctx.devices.timeouts));
  });
  // Takes the same time-outs as the adb commands and runs off the command thread for the same
  // reason.
  t.add("list_system_images", Mode::Async, {},
        [](AppContext& ctx, const Args&) { return reply_result(list_system_images(ctx.devices.timeouts)); });
  // delete_avd checks the name before avdmanager starts, so a bad name fails without spawning
  // anything.
  t.add("delete_avd", Mode::Async, {text_arg("name")},
        [](AppContext& ctx, const Args& a) { return reply_unit(delete_avd(a.text("name"), ctx.devices.timeouts)); });
  // Replies with a plain bool, so a missing scrcpy is an answer of false and never an error.
  t.add("scrcpy_available", Mode::Sync, {}, [](AppContext&, const Args&) { return Reply::resolve(scrcpy_available()); });
  // Sync is enough here because scrcpy is spawned detached and the reply comes as soon as it has
  // started.
  t.add("launch_scrcpy", Mode::Sync, {text_arg("serial")},
        [](AppContext&, const Args& a) { return reply_unit(launch_scrcpy(a.text("serial"))); });

  t.add("install_system_image", Mode::Task, {text_arg("package")}, [](AppContext& ctx, const Args& a) {
    return reply_unit(install_system_image(setup_deps(ctx), a.text("package")));
  });
  // The device argument is declared with opt_text_arg, so callers may leave it out; the name and
  // the package are required.
  t.add("create_avd", Mode::Task, {text_arg("name"), text_arg("package"), opt_text_arg("device")},
        [](AppContext& ctx, const Args& a) {
          return reply_unit(create_avd(setup_deps(ctx), a.text("name"), a.text("package"), a.opt_text("device")));
        });

  // The coordinates are not range-checked here, so the device's input command receives them
  // exactly as sent.
  t.add("input_tap", Mode::Async, {text_arg("serial"), int_arg("x"), int_arg("y")}, [](AppContext& ctx, const Args& a) {
    return reply_unit(input_tap(a.text("serial"), a.int32("x"), a.int32("y"), ctx.devices.timeouts));
  });
  // All six values are int32 and are passed in the declared order, so swapping two of them would
  // change the swipe without any error.
  t.add("input_swipe", Mode::Async,
        {text_arg("serial"), int_arg("x1"), int_arg("y1"), int_arg("x2"), int_arg("y2"), int_arg("ms")},
        [](AppContext& ctx, const Args& a) {
          return reply_unit(input_swipe(a.text("serial"), a.int32("x1"), a.int32("y1"), a.int32("x2"), a.int32("y2"),
                                        a.int32("ms"), ctx.devices.timeouts));
        });
  t.add("input_key", Mode::Async, {text_arg("serial"), text_arg("keycode")}, [](AppContext& ctx, const Args& a) {
    return reply_unit(input_key(a.text("serial"), a.text("keycode"), ctx.devices.timeouts));
  });
  // No escaping happens here; input_text does it, so callers send the text exactly as typed.
  t.add("input_text", Mode::Async, {text_arg("serial"), text_arg("text")}, [](AppContext& ctx, const Args& a) {
    return reply_unit(input_text(a.text("serial"), a.text("text"), ctx.devices.timeouts));
  });
  t.add("rotate_device", Mode::Async, {text_arg("serial"), bool_arg("landscape")}, [](AppContext& ctx, const Args& a) {
    return reply_unit(rotate_device(a.text("serial"), a.flag("landscape"), ctx.devices.timeouts));
  });
  t.add("screenshot_android", Mode::Async, {text_arg("serial")}, [](AppContext& ctx, const Args& a) {
    return reply_result(screenshot_android(a.text("serial"), ctx.devices.timeouts));
  });
}

// Every command except list_ios_simulators shares ios_unavailable, yet each still declares its own
// argument list.
void register_ios_commands(CommandTable& t) {
  // Its failure text differs from the rest: "iOS simulators require macOS" rather than "iOS
  // requires macOS".
  t.add("list_ios_simulators", Mode::Sync, {},
        [](AppContext&, const Args&) { return reply_result(list_ios_simulators()); });
  t.add("list_ios_runtimes", Mode::Sync, {}, ios_unavailable);
  t.add("list_ios_device_types", Mode::Sync, {}, ios_unavailable);
  t.add("create_ios_sim", Mode::Sync, {text_arg("name"), text_arg("deviceType"), text_arg("runtime")}, ios_unavailable);
  t.add("boot_ios_sim", Mode::Sync, {text_arg("udid")}, ios_unavailable);
  t.add("shutdown_ios_sim", Mode::Sync, {text_arg("udid")}, ios_unavailable);
  t.add("screenshot_ios", Mode::Sync, {text_arg("udid")}, ios_unavailable);
  t.add("open_simulator_app", Mode::Sync, {}, ios_unavailable);
}

}  // namespace

// Both sets are always registered, so iOS commands exist on this platform too and answer with
// their macOS error.
void register_commands(CommandTable& table) {
  register_android_commands(table);
  register_ios_commands(table);
}

}  // namespace zorv::devices
