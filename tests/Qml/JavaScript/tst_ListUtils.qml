import QtQuick 2.15
import QtTest 1.15
import "../../../JavaScript/ListUtils.js" as ListUtils

TestCase {
    name: "ListUtils"

    ListModel {
        id: model
        ListElement { name: "a"; tt_text: "two<br/>lines" }
        ListElement { name: "b"; tt_text: "one line" }
        ListElement { name: "c"; tt_text: "" }
    }

    function test_centres_broken_lines_only() {
        var r = ListUtils.center_list_element_tt_texts(model)
        verify(r === model)
        compare(model.get(0).tt_text, "<center>two<br/>lines</center>")
        compare(model.get(1).tt_text, "one line")
        compare(model.get(2).tt_text, "")
        compare(model.get(0).name, "a")
    }
}
