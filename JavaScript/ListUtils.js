.pragma library

// Tooltips of list-defined buttons: every tt_text holding a line break is
// centred (list elements cannot hold script expressions). Returns the model.
function center_list_element_tt_texts(model) {
    for (var i = 0; i < model.count; ++i) {
        var text = model.get(i).tt_text
        if (text !== undefined && ("" + text).indexOf("<br/>") >= 0)
            model.setProperty(i, "tt_text", "<center>" + text + "</center>")
    }
    return model
}
