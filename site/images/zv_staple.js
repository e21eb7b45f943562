/*
 * The section page: the tree of topics and sections drawn from the rows the page's class serves
 * (Handle=tree), the section selects of the forms filled from the same rows, and the tree
 * panel's actions (hide, restore, move, remove, order, search), each followed by the rows
 * fetched again. ASCII only.
 */
_import("kobix.Zavio.FormBox");
document.write('<script language="javascript" src="images/zv_staple0.js"></' + 'script>');
_import("kobix.Zavio.Staple");

jsnx.Tabs = ["\u680f\u76ee\u5217\u8868", "\u65b0\u5efa\u4e3b\u9898", "\u65b0\u5efa\u680f\u76ee", "\u65b0\u5efa\u5185\u5bb9"];

// Every topic and section: SeqId, Title, List, Category, Coop, Follow, Hidden, Mark, Group and,
// from the server, Serial, Sort (the children's order) and Hit.
var $staple = [];

var tree = {
    url: "admin_staple.asp",
    expanded: {},
    known: null,
    marked: {},

    // Indexes $staple again; rows not seen before are opened up to, so a new one shows.
    reset: function () {
        var seen = this.known;
        jsnx.Staple.index($staple);
        this.known = {};
        for (var i = 0; i < $staple.length; i++) this.known[$staple[i].SeqId] = true;
        if (seen) {
            for (var k = 0; k < $staple.length; k++) {
                if (!seen[$staple[k].SeqId]) this.reveal($staple[k]);
            }
        }
    },

    getItem: function (id) {
        return jsnx.Staple.get(id);
    },

    // Opens every row above the item.
    reveal: function (item) {
        for (var up = jsnx.Staple.get(item.Follow); up; up = jsnx.Staple.get(up.Follow)) {
            if (this.expanded[up.SeqId]) break;
            this.expanded[up.SeqId] = true;
        }
    },

    // Fetches the rows from the server and draws the tree and the selects again.
    load: function (done) {
        jsnx.Staple.load(function (rows) {
            $staple = rows;
            tree.reset();
            initStaple();
            if (done) done();
        });
    },

    draw: function () {
        var root = document.getElementById("tree_item_0");
        if (!root) return;
        root.innerHTML = "";
        this.drawLevel(root, 0, 0);
        if (!root.childNodes.length) {
            var none = document.createElement("div");
            none.style.cssText = "padding:6px;color:#7F8DA8";
            none.appendChild(document.createTextNode("\u5c1a\u65e0\u4efb\u4f55\u680f\u76ee"));
            root.appendChild(none);
        }
    },

    drawLevel: function (container, parent, depth) {
        var list = [];
        var all = jsnx.Staple.children[parent] || [];
        for (var i = 0; i < all.length; i++) {
            if (jsnx.Staple.visible(all[i])) list.push(all[i]);
        }
        for (var j = 0; j < list.length; j++) {
            var item = list[j];
            var below = jsnx.Staple.children[item.SeqId] || [];
            var open = !!this.expanded[item.SeqId] && below.length > 0;
            var node = document.createElement("div");
            node.id = "tree_item_" + item.SeqId;
            node.setAttribute("expand", open ? "yes" : "no");
            node.setAttribute("mark", item.Mark);
            node.setAttribute("last", j == list.length - 1 ? "1" : "0");
            node.appendChild(this.drawRow(item, depth, below.length > 0, open));
            var kids = document.createElement("div");
            kids.id = "tree_child_" + item.SeqId;
            kids.style.display = open ? "" : "none";
            if (open) this.drawLevel(kids, item.SeqId, depth + 1);
            node.appendChild(kids);
            container.appendChild(node);
        }
    },

    drawRow: function (item, depth, parent, open) {
        var self = this;
        var table = document.createElement("table");
        table.width = "100%";
        table.cellPadding = "1";
        table.cellSpacing = "0";
        table.border = "0";
        var row = table.insertRow(-1);
        row.onmouseover = function () { this.style.backgroundColor = "#F0F0F0"; };
        row.onmouseout = function () { this.style.backgroundColor = ""; };

        var name = row.insertCell(-1);
        name.width = "72%";
        name.style.paddingLeft = (depth * 18 + 2) + "px";
        name.style.whiteSpace = "nowrap";
        var icon = document.createElement("img");
        icon.src = "images/" + (parent ? (open ? "qd_tree3.gif" : "qd_tree2.gif") : "qd_tree4.gif");
        icon.id = "tree_icon_" + item.SeqId;
        icon.align = "absMiddle";
        if (parent) {
            icon.style.cursor = "pointer";
            icon.onclick = function () { self.toggle(item.SeqId); };
        }
        var box = document.createElement("input");
        box.type = "checkbox";
        box.name = "SeqId";
        box.value = item.SeqId;
        var title = document.createElement("span");
        title.id = "tree_title_" + item.SeqId;
        title.appendChild(document.createTextNode(item.Title));
        if (this.marked[item.SeqId]) title.style.backgroundColor = "#FFE27A";
        if (parent) {
            title.style.cursor = "pointer";
            title.onclick = function () { self.toggle(item.SeqId); };
        }
        name.appendChild(icon);
        name.appendChild(box);
        name.appendChild(title);

        var picture = function (id, src, width) {
            var cell = row.insertCell(-1);
            cell.width = width;
            cell.align = "center";
            var img = document.createElement("img");
            img.id = id;
            img.src = src;
            img.align = "absMiddle";
            cell.appendChild(img);
        };
        picture("tree_list_" + item.SeqId, "images/list" + (item.List || 0) + ".gif", "6%");
        picture("tree_category_" + item.SeqId, "images/qd_cate" + (item.Category || 0) + ".gif", "6%");
        picture("tree_stat_" + item.SeqId, "images/qd_stat" + (item.Hidden ? 1 : 0) + ".gif", "6%");

        var manage = row.insertCell(-1);
        manage.width = "10%";
        manage.align = "center";
        var select = document.createElement("select");
        select.className = "sel";
        select.id = "tree_control_" + item.SeqId;
        var choices = [["0", "\u7ba1\u7406"], ["1", "\u7f16\u8f91"], ["2", "\u65b0\u5efa\u4e0b\u7ea7\u680f\u76ee"], ["3", "\u65b0\u5efa\u5185\u5bb9"], ["4", "\u9884\u89c8"],
            ["5", item.Hidden ? "\u6062\u590d" : "\u9690\u85cf"], ["6", "\u5220\u9664"]];
        for (var c = 0; c < choices.length; c++) select.options.add(new Option(choices[c][1], choices[c][0]));
        select.onchange = function () { self.control(this, item.SeqId); };
        manage.appendChild(select);
        return table;
    },

    toggle: function (id) {
        this.expanded[id] = !this.expanded[id];
        this.draw();
    },

    // The ids of the ticked rows, joined by ",".
    selected: function () {
        var root = document.getElementById("tree_item_0");
        var boxes = root ? root.getElementsByTagName("input") : [];
        var ids = [];
        for (var i = 0; i < boxes.length; i++) {
            if (boxes[i].name == "SeqId" && boxes[i].checked) ids.push(boxes[i].value);
        }
        return ids.join(",");
    },

    // Posts an action; "OK" says so and fetches the rows again (then runs after), anything else
    // is a warning.
    action: function (handle, fields, after) {
        jsnx.request("POST", this.url + "?Handle=" + handle, fields, function (text) {
            if (text != "OK") {
                MsgBox.show(MSG_WARNING, text);
                return;
            }
            tree.load(function () {
                if (after) after();
                MsgBox.show(MSG_HINT, "\u64cd\u4f5c\u6210\u529f");
            });
        });
    },

    changeAll: function (type) {
        this.action("change", { SeqId: this.selected(), Type: type });
    },

    removeAll: function () {
        var ids = this.selected();
        if (!ids) {
            this.action("remove", { SeqId: "" });
            return;
        }
        MsgBox.ask("\u786e\u5b9a\u8981\u5220\u9664\u9009\u4e2d\u7684\u680f\u76ee\u5417\uff1f\u5b83\u4eec\u7684\u4e0b\u7ea7\u680f\u76ee\u548c\u6240\u6709\u5185\u5bb9\u90fd\u5c06\u4e00\u8d77\u5220\u9664\u3002", function () {
            tree.action("remove", { SeqId: ids });
        });
    },

    // Moves the ticked rows under the section picked in a box, or to the top as topics.
    moveAll: function () {
        var ids = this.selected();
        if (!ids) {
            MsgBox.show(MSG_WARNING, "\u8bf7\u6307\u5b9a\u60a8\u8981\u79fb\u52a8\u7684\u680f\u76ee");
            return;
        }
        var moving = {};
        var list = ids.split(",");
        for (var i = 0; i < list.length; i++) moving[list[i]] = true;
        var select = document.createElement("select");
        select.id = "staple_move_target";
        select.className = "sel";
        select.style.width = "330px";
        select.options.add(new Option("\u4f5c\u4e3a\u4e3b\u9898\uff08\u9876\u5c42\uff09", "x"));
        var items = jsnx.Staple.ordered();
        for (var j = 0; j < items.length; j++) {
            var inside = false;
            for (var up = items[j]; up; up = jsnx.Staple.get(up.Follow)) {
                if (moving[up.SeqId]) inside = true;
            }
            if (!inside) select.options.add(new Option(jsnx.Staple.indent(items[j]) + items[j].Title, items[j].SeqId));
        }
        StapleBox.open("\u79fb\u52a8\u5230", select, [
            ["\u786e\u5b9a", function () {
                tree.action("move", { Source: ids, Target: select.value }, function () {
                    for (var m = 0; m < list.length; m++) {
                        if (jsnx.Staple.get(list[m])) tree.reveal(jsnx.Staple.get(list[m]));
                    }
                    tree.draw();
                });
            }],
            ["\u53d6\u6d88", null]
        ]);
    },

    // Orders the children of the one ticked row, or the topics when none or several are ticked.
    sort: function () {
        var ids = this.selected();
        var parent = ids && ids.indexOf(",") < 0 ? parseInt(ids, 10) : 0;
        var list = jsnx.Staple.children[parent] || [];
        if (!list.length) {
            MsgBox.show(MSG_WARNING, "\u6ca1\u6709\u53ef\u4ee5\u6392\u5e8f\u7684\u4e0b\u7ea7\u680f\u76ee");
            return;
        }
        var content = document.createElement("div");
        var select = document.createElement("select");
        select.id = "staple_sort_list";
        select.size = 10;
        select.style.width = "260px";
        for (var i = 0; i < list.length; i++) select.options.add(new Option(list[i].Title, list[i].SeqId));
        var move = function (step) {
            var n = select.selectedIndex;
            var to = n + step;
            if (n < 0 || to < 0 || to >= select.options.length) return false;
            var option = select.options[n];
            select.removeChild(option);
            select.insertBefore(option, select.options[to] || null);
            select.selectedIndex = to;
            return false;
        };
        var side = document.createElement("span");
        side.style.cssText = "display:inline-block;vertical-align:top;margin-left:6px";
        var up = document.createElement("input");
        up.type = "button";
        up.className = "btn";
        up.value = "\u4e0a\u79fb";
        up.onclick = function () { move(-1); };
        var down = document.createElement("input");
        down.type = "button";
        down.className = "btn";
        down.value = "\u4e0b\u79fb";
        down.onclick = function () { move(1); };
        side.appendChild(up);
        side.appendChild(document.createElement("br"));
        side.appendChild(document.createElement("br"));
        side.appendChild(down);
        content.appendChild(select);
        content.appendChild(side);
        var title = parent ? "\u4e0b\u7ea7\u680f\u76ee\u6392\u5e8f\uff1a" + jsnx.Staple.get(parent).Title : "\u4e3b\u9898\u6392\u5e8f";
        StapleBox.open(title, content, [
            ["\u786e\u5b9a", function () {
                var order = [];
                for (var k = 0; k < select.options.length; k++) order.push(select.options[k].value);
                tree.action("sort", { SeqId: parent, List: order.join(",") });
            }],
            ["\u53d6\u6d88", null]
        ]);
    },

    // Marks the rows whose title holds the keyword and opens the tree up to them.
    query: function (button, field) {
        var keyword = field ? field.value.replace(/^\s+|\s+$/g, "").toLowerCase() : "";
        this.marked = {};
        var first = null;
        if (keyword) {
            for (var i = 0; i < $staple.length; i++) {
                var item = $staple[i];
                if (String(item.Title).toLowerCase().indexOf(keyword) < 0 || !jsnx.Staple.visible(item)) continue;
                this.marked[item.SeqId] = true;
                this.reveal(item);
                if (!first) first = item;
            }
        }
        this.draw();
        if (!keyword) return;
        if (!first) {
            MsgBox.show(MSG_HINT, "\u6ca1\u6709\u627e\u5230\u540d\u79f0\u4e2d\u542b\u6709\u201c" + field.value + "\u201d\u7684\u680f\u76ee");
            return;
        }
        var shown = document.getElementById("tree_title_" + first.SeqId);
        if (shown && shown.scrollIntoView) shown.scrollIntoView(false);
    },

    // A row's management select.
    control: function (select, id) {
        var choice = select.value;
        select.value = "0";
        var item = jsnx.Staple.get(id);
        if (!item) return;
        if (choice == "1") {
            window.open("admin_staple.asp?Handle=modify&SeqId=" + id, "zv_staple_" + id,
                "width=720,height=600,scrollbars=yes,resizable=yes");
        } else if (choice == "2") {
            stapleChoose("frmMain_2", "Follow", id);
            jsnx.showTab(2);
        } else if (choice == "3") {
            stapleChoose("frmMain_3", "StapleId", id);
            jsnx.showTab(3);
        } else if (choice == "4") {
            jsnx.Simulator.open("staple.asp?StapleId=" + id);
        } else if (choice == "5") {
            this.action("change", { SeqId: id, Type: item.Hidden ? 1 : 0 });
        } else if (choice == "6") {
            MsgBox.ask("\u786e\u5b9a\u8981\u5220\u9664\u201c" + item.Title + "\u201d\u5417\uff1f\u5b83\u7684\u4e0b\u7ea7\u680f\u76ee\u548c\u6240\u6709\u5185\u5bb9\u90fd\u5c06\u4e00\u8d77\u5220\u9664\u3002", function () {
                tree.action("remove", { SeqId: id });
            });
        }
    }
};

// Picks the option of the value in the form's select, when both are there.
function stapleChoose(formId, name, value) {
    var form = document.getElementById(formId);
    var select = form ? form.elements[name] : null;
    if (select) select.value = String(value);
}

// Fills a form's section select with the administrator's sections; a parent select starts on
// the section the page was opened for.
function stapleFill(formId, name, first, parent) {
    var form = document.getElementById(formId);
    if (form) jsnx.Staple.fill(form.elements[name], first, parent ? jsnx.SeqId : 0);
}

// Draws the tree and fills the forms' selects from $staple.
function initStaple() {
    tree.draw();
    stapleFill("frmMain_2", "Follow", null, true);
    stapleFill("frmMain_2", "Mapping", ["0", "\u9009\u62e9\u6620\u5c04\u7684\u680f\u76ee"], false);
    stapleFill("frmMain_3", "StapleId", null, true);
    for (var f = 2; f <= 3; f++) {
        var form = document.getElementById("frmMain_" + f);
        var child = form ? form.elements["LinkChild"] : null;
        if (child && child.options.length && form.elements["LinkParent"].value == "1") {
            Kernel.setLink(form, "LinkChild", 1);
        }
    }
}

document.addEventListener("DOMContentLoaded", function () {
    tree.load();
}, false);
