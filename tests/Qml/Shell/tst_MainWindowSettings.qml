import QtQuick 2.15
import QtQuick.Window 2.15
import QtTest 1.15
import com.nimbrel.kybody 1.0

// The window settings over the runner's scratch settings store.
TestCase {
    id: test
    name: "MainWindowSettings"
    when: windowShown

    // The window as the program makes it: a top-level object of its own.
    // Returns a holder whose `item` is the window; destroy() ends it.
    function open_window() {
        var component = Qt.createComponent("../../../Qml/Main/main.qml")
        compare(component.status, Component.Ready, component.errorString())
        var window = component.createObject(null)
        verify(window !== null)
        return { "item": window, "destroy": function() { window.destroy() } }
    }

    // Stored as the window goes, read back by the next one.
    function test_run_count_grows_when_the_window_goes() {
        var first = open_window()
        var runs = first.item.window_settings.no_times_run
        first.destroy()
        wait(50)
        var second = open_window()
        compare(second.item.window_settings.no_times_run, runs + 1)
        second.destroy()
        wait(50)
    }

    function recent_model(window) {
        var page = findChild(window, "home_page")
        verify(page !== null)
        verify(page.recent_files !== null)
        return page.recent_files
    }
    function paths(model) {
        var list = []
        for (var i = 0; i < model.count; ++i)
            list.push(model.get(i).full_path)
        return list
    }

    // The recent files a window ends with are the ones the next window
    // starts with, and a window that changes nothing keeps them.
    function test_recent_files_come_back_in_the_next_runs() {
        var first = open_window()
        var model = recent_model(first.item)
        while (model.count > 0)
            model.remove_item(0)
        model.add("file:///tmp/runs/first.kyw", "first.kyw")
        model.add("file:///tmp/runs/second.kyw", "second.kyw")
        compare(paths(model), ["file:///tmp/runs/second.kyw", "file:///tmp/runs/first.kyw"])
        first.destroy()
        wait(50)
        for (var run = 0; run < 2; ++run) {
            var next = open_window()
            compare(paths(recent_model(next.item)),
                    ["file:///tmp/runs/second.kyw", "file:///tmp/runs/first.kyw"], "run " + (run + 2))
            next.destroy()
            wait(50)
        }
    }

    // First run: maximised. A minimised window is never stored as such.
    function test_visibility_stored_only_when_shown() {
        var loader = open_window()
        var window = loader.item
        var settings = window.window_settings
        compare(settings.window_visibility, Window.Maximized)
        compare(window.visible, false)
        ky_signals.initialisationCompleted()
        compare(window.visible, true)
        compare(window.visibility, Window.Maximized)
        window.showMinimized()
        compare(settings.window_visibility, Window.Maximized)
        window.showNormal()
        tryCompare(settings, "window_visibility", Window.Windowed)
        window.showMinimized()
        compare(settings.window_visibility, Window.Windowed)
        window.visible = false
        loader.destroy()
        wait(50)
    }

    // A maximised start first gives the window the screen's available area
    // (at least 1024 x 700 where the screen is that large), for platforms
    // that do not maximise it (no window manager): the window is never left
    // at its first 640 x 480.
    function test_maximised_start_takes_the_available_screen() {
        var loader = open_window()
        var window = loader.item
        compare(window.width, 640)
        compare(window.height, 480)
        window.fit_to_available_screen()
        var on = window.screen
        verify(on !== null && on.width > 0 && on.height > 0)
        var screen_w = on.width, screen_h = on.height
        var free_w = on.desktopAvailableWidth > 0 ? Math.min(screen_w, on.desktopAvailableWidth) : screen_w
        var free_h = on.desktopAvailableHeight > 0 ? Math.min(screen_h, on.desktopAvailableHeight) : screen_h
        compare(window.width, Math.max(free_w, Math.min(1024, screen_w)))
        compare(window.height, Math.max(free_h, Math.min(700, screen_h)))
        verify(window.width > 640 || screen_w <= 640)
        compare(window.x, on.virtualX)
        compare(window.y, on.virtualY)
        // Then maximised (the platform's own frame decides the final size).
        ky_signals.initialisationCompleted()
        compare(window.visibility, Window.Maximized)
        window.visible = false
        loader.destroy()
        wait(50)
    }

    // A stored scale of 0, NaN or a huge one comes back inside the scale
    // slider's range, so no size collapses to nothing.
    function test_bad_stored_scale_is_clamped_data() {
        return [ { tag: "zero", value: 0 }, { tag: "negative", value: -2 },
                 { tag: "NaN", value: NaN }, { tag: "huge", value: 1e12 } ]
    }

    function test_bad_stored_scale_is_clamped(data) {
        var first = open_window()
        first.item.window_settings.qmlScaling = data.value
        first.destroy()
        wait(50)
        var second = open_window()
        var settings = second.item.window_settings
        var dpi = findChild(second.item, "qml_dpi")
        verify(dpi !== null)
        verify(settings.qmlScaling >= dpi.lower_bound && settings.qmlScaling <= dpi.upper_bound,
               "" + settings.qmlScaling)
        verify(dpi.scaled_value(1) >= 1)
        second.destroy()
        wait(50)
    }
}
