// The interface pictures, relative to the QML files (two folders below the
// root of the resources or of the source tree).

function image_path(name) {
    return "../../Resources/Images/" + name
}

// The picture of the interface language, when it has one of its own.
function localised_image_path(name) {
    if (typeof language_manager === "undefined" || language_manager === null)
        return image_path(name)
    return image_path(language_manager.inq_localized_filename(name))
}
