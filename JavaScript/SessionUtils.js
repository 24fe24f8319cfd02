.pragma library

// Closing the open session to go to the home page, as the File menu's
// "Close / Homepage" and the toolbar's home button both do. In plug-in mode
// the picture goes back to the host program. Unsaved changes ask first,
// except in a tutorial: changed markup cannot be saved, so it asks whether
// to close and lose it; other changes ask whether to save. Otherwise the
// session closes and the home page shows. in_markup: the markup section is
// open.
function close_or_ask(window, session, dialogs, in_markup) {
    if (window.plugin_mode) {
        window.return_to_plugin_host()
        return
    }
    if (session.inq_modified() && !window.in_tutorial) {
        if (in_markup)
            dialogs.close_during_markup_dialog_open()
        else
            dialogs.maybe_save_before_close_dialog_open()
        return
    }
    session.close()
    window.show_home_page()
}
