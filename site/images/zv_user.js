/*
 * The member page: the member list (filtered by level, searched, sorted and paged), the row
 * menus and the toolbar's actions (the record window, setting the level, removal, a system
 * message to every member) and the statistics window. ASCII only.
 */
_import("kobix.Zavio.Kernel");
_import("kobix.Zavio.FormBox");

jsnx.Tabs = ["\u6240\u6709\u7528\u6237"];

jsnx.User = new jsnx.List({ key: "UserId" });
jsnx.User.status = 0;

// The levels a member can be given, in the order of the list's filter.
jsnx.User.levels = [["9", "\u5c4f\u853d\u7528\u6237"], ["99", "\u5220\u9664\u7528\u6237"], ["999", "\u8bbf\u95ee\u7528\u6237"], ["9999", "\u6ce8\u518c\u7528\u6237"], ["99999", "VIP \u7528\u6237"]];

// The columns doSort(0) to doSort(3) order by.
jsnx.User.sortKeys = ["SeqId", "PageCount", "RegisterTime", "LastUsedTime"];

jsnx.User.params = function () {
    return { Status: this.status, Sort: this.sortKeys[this.sort] || "SeqId", SortType: this.sortType };
};

// Asks for the new level of the members, then posts it for them.
jsnx.User.chooseLevel = function (keys) {
    var self = this;
    var select = FormBox.select("Status", this.levels);
    select.value = "9999";
    FormBox.open("\u8bbe\u7f6e\u7528\u6237\u7c7b\u578b", FormBox.table([["\u7528\u6237\u7c7b\u578b", select]]), [
        ["\u786e  \u5b9a", function () {
            self.post("move", { UserId: keys, Status: select.value }, function () {
                self.reload();
                MsgBox.show(MSG_HINT, "\u7528\u6237\u7c7b\u578b\u5df2\u7ecf\u4fee\u6539");
            });
        }],
        ["\u53d6  \u6d88", null]
    ]);
};

jsnx.User.moveAll = function (form) {
    var keys = this.selected(form);
    if (!keys) {
        MsgBox.show(MSG_WARNING, "\u8bf7\u5148\u9009\u62e9\u8981\u64cd\u4f5c\u7684\u7528\u6237");
        return;
    }
    this.chooseLevel(keys);
};

// A system message to every member: its title and text, posted once both are there.
jsnx.User.send = function (form) {
    var self = this;
    var title = FormBox.input("Title", "");
    var content = FormBox.area("Content");
    FormBox.open("\u53d1\u9001\u7cfb\u7edf\u6d88\u606f", FormBox.table([["\u6807\u9898", title], ["\u5185\u5bb9", content]]), [
        ["\u53d1  \u9001", function () {
            if (!/\S/.test(title.value)) {
                MsgBox.show(MSG_WARNING, "\u8bf7\u8f93\u5165\u6807\u9898");
                return false;
            }
            if (!/\S/.test(content.value)) {
                MsgBox.show(MSG_WARNING, "\u8bf7\u8f93\u5165\u5185\u5bb9");
                return false;
            }
            self.post("send", { Title: title.value, Content: content.value }, function () {
                MsgBox.show(MSG_HINT, "\u7cfb\u7edf\u6d88\u606f\u5df2\u7ecf\u53d1\u9001");
            });
        }],
        ["\u53d6  \u6d88", null]
    ]);
};

// The row menu: 1 the member's record, 2 his level, 3 his removal.
jsnx.User.control = function (select, key) {
    var action = select ? select.value : "0";
    if (select) select.value = "0";
    var self = this;
    if (action == "1") {
        jsnx.Kernel.open(this.url + "?Handle=detail&UserId=" + encodeURIComponent(key), "ZVUserDetail", 520, 600);
    } else if (action == "2") {
        this.chooseLevel(String(key));
    } else if (action == "3") {
        MsgBox.ask("\u786e\u5b9a\u8981\u5220\u9664\u8be5\u7528\u6237\u53ca\u5176\u7559\u4e0b\u7684\u5168\u90e8\u4fe1\u606f\u5417\uff1f", function () {
            self.post("remove", { UserId: key }, function () { self.reload(); });
        });
    }
};

jsnx.User.removeAll = function (form) {
    this.batch(form, "remove", {}, "\u786e\u5b9a\u8981\u5220\u9664\u9009\u4e2d\u7684\u7528\u6237\u53ca\u5176\u7559\u4e0b\u7684\u5168\u90e8\u4fe1\u606f\u5417\uff1f");
};

jsnx.User.statistics = function () {
    jsnx.Kernel.open(this.url + "?Handle=record", "ZVUserRecord", 360, 360);
};

document.addEventListener("DOMContentLoaded", function () {
    // The statistics window is opened from beside the list's refresh link.
    var cell = document.getElementById("_list_");
    var form = cell ? jsnx.closest(cell, "FORM") : null;
    var refresh = form ? form.getElementsByTagName("a")[0] : null;
    if (refresh) {
        var link = document.createElement("a");
        link.href = "javascript:void(0)";
        link.className = "a1";
        link.id = "user_statistics";
        link.appendChild(document.createTextNode("\u7528\u6237\u7edf\u8ba1"));
        link.onclick = function () { jsnx.User.statistics(); };
        refresh.parentNode.appendChild(document.createTextNode(" "));
        refresh.parentNode.appendChild(link);
    }
    jsnx.User.doPage(1);
}, false);
