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
}
