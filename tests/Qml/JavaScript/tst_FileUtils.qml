import QtQuick 2.15
import QtTest 1.15
import "../../../JavaScript/FileUtils.js" as FileUtils

TestCase {
    name: "FileUtils"

    // Expected values as Python's ntpath.split / os.path.splitext give them
    // for these names (both separators count, as on Windows):
    //   python3 -c "import ntpath; print(ntpath.split(p))"
    function test_split_data() {
        return [
            { tag: "unix", path: "/home/ann/photos/beach.jpg", dir: "/home/ann/photos/", file: "beach.jpg" },
            { tag: "windows", path: "C:\\Users\\ann\\beach.jpg", dir: "C:\\Users\\ann\\", file: "beach.jpg" },
            { tag: "mixed", path: "C:\\Users/ann\\pics/x.png", dir: "C:\\Users/ann\\pics/", file: "x.png" },
            { tag: "url", path: "file:///tmp/a b/c.kyw", dir: "file:///tmp/a b/", file: "c.kyw" },
            { tag: "bare", path: "beach.jpg", dir: "", file: "beach.jpg" },
            { tag: "folder", path: "/tmp/photos/", dir: "/tmp/photos/", file: "" },
            { tag: "empty", path: "", dir: "", file: "" }
        ]
    }

    function test_split(data) {
        compare(FileUtils.strip_directory(data.path), data.dir)
        compare(FileUtils.strip_file_name(data.path), data.file)
        compare(FileUtils.strip_directory(data.path) + FileUtils.strip_file_name(data.path), data.path)
    }

    function test_extension_data() {
        return [
            { tag: "jpg", name: "beach.jpg", ext: "jpg", stem: "beach" },
            { tag: "two dots", name: "a.tar.kyw", ext: "kyw", stem: "a.tar" },
            { tag: "no dot", name: "README", ext: "", stem: "RE" },
            { tag: "trailing dot", name: "name.", ext: "", stem: "n" },
            { tag: "four letters", name: "pic.tiff", ext: "tiff", stem: "pic." },
            { tag: "short", name: "ab", ext: "", stem: "" }
        ]
    }

    function test_extension(data) {
        compare(FileUtils.inq_extension(data.name), data.ext)
        // strip_extension drops the last four characters, whatever they are.
        compare(FileUtils.strip_extension(data.name), data.stem)
    }

    // A file in the application's data folder, given as the file URL the
    // program's context holds (ending in "/") or as a local path: the
    // address Python's urllib.parse.urljoin(folder_url, name) and
    // pathlib.Path(folder).as_uri() + "/" + name give.
    function test_file_url_in_folder_data() {
        return [
            { tag: "folder url", folder: "file:///home/ann/.local/share/Nimbrel/KelvaryBody/", name: "rf_0.png",
              url: "file:///home/ann/.local/share/Nimbrel/KelvaryBody/rf_0.png" },
            { tag: "url without slash", folder: "file:///home/ann/data", name: "rf_3.png",
              url: "file:///home/ann/data/rf_3.png" },
            { tag: "local path", folder: "/home/ann/data", name: "rf_1.png", url: "file:///home/ann/data/rf_1.png" },
            { tag: "no name", folder: "file:///home/ann/data/", name: "", url: "" },
            { tag: "no folder", folder: "", name: "rf_0.png", url: "" }
        ]
    }

    function test_file_url_in_folder(data) {
        var url = FileUtils.file_url_in_folder(data.folder, data.name)
        compare(url, data.url)
        // Never the doubled scheme a second "file:" would give.
        verify(url.indexOf("file:file:") < 0)
    }
}
