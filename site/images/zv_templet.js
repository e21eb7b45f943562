/*
 * The template manager: the list of registered templates (Handle=open), the editor of a new or
 * registered template with its type (Handle=load, posted as Handle=save), renaming and removing,
 * and the advertisement picker (Handle=ads) that puts a call of the advertisement export into the
 * body at the caret. The posts answer "OK" or the reason they refused. ASCII only.
 */
_import("kobix.Zavio.FormBox");

var Templet = {
    url: jsnx.self(),
    // The types of the registry, as the select offers them.
    types: [
        ["0", "\u666e\u901a\u6a21\u7248"],
        ["1", "\u9ed8\u8ba4\u9996\u9875\u6a21\u7248"],
        ["2", "\u9ed8\u8ba4\u4e3b\u9898\u6a21\u7248"],
        ["3", "\u9ed8\u8ba4\u680f\u76ee\u6a21\u7248"],
        ["4", "\u9ed8\u8ba4\u5185\u5bb9\u6a21\u7248"]
    ],
    // The name of the template in the editor; "" for a new one.
    editing: null,

    el: function (tag, attrs, text) {
        var node = document.createElement(tag);
        for (var name in attrs || {}) {
            if (Object.prototype.hasOwnProperty.call(attrs, name)) node.setAttribute(name, attrs[name]);
        }
        if (text != null) node.appendChild(document.createTextNode(text));
        return node;
    },

    button: function (label, action) {
        var b = this.el("input", { type: "button", "class": "btn", value: label });
        b.onclick = action;
        return b;
    },

    // The manager's screen: the list and, below it, the editor (hidden until a template is
    // opened or a new one started).
    build: function () {
        var self = this;
        var body = document.body;
        var table = this.el("table", { width: "100%", border: "1", cellpadding: "2", cellspacing: "0", bordercolor: "#000000" });
        table.style.borderCollapse = "collapse";
        var head = table.insertRow(-1);
        var title = head.insertCell(-1);
        title.className = "winT0";
        title.appendChild(this.el("b", null, "\u6a21\u7248\u7ba1\u7406"));
        title.appendChild(document.createTextNode(" "));
        title.appendChild(this.button("\u65b0\u5efa\u6a21\u7248", function () { self.edit("", "0", ""); }));
        title.appendChild(document.createTextNode(" "));
        title.appendChild(this.button("\u5237\u65b0\u5217\u8868", function () { self.refresh(); }));
        var listRow = table.insertRow(-1);
        listRow.className = "winT1";
        var list = listRow.insertCell(-1);
        list.id = "_templets_";
        body.appendChild(table);

        var editor = this.el("form", { id: "frmTemplet", onsubmit: "return false" });
        editor.style.display = "none";
        editor.style.marginTop = "6px";
        var box = this.el("table", { width: "100%", border: "1", cellpadding: "2", cellspacing: "0", bordercolor: "#000000" });
        box.style.borderCollapse = "collapse";
        var caption = box.insertRow(-1).insertCell(-1);
        caption.className = "winT0";
        caption.colSpan = 2;
        caption.id = "_editor_title_";
        var nameRow = box.insertRow(-1);
        nameRow.className = "winT4";
        nameRow.insertCell(-1).appendChild(document.createTextNode("\u6a21\u7248\u540d\u79f0"));
        var name = this.el("input", { type: "text", name: "Name", "class": "txt" });
        name.style.width = "240px";
        nameRow.insertCell(-1).appendChild(name);
        var typeRow = box.insertRow(-1);
        typeRow.className = "winT4";
        typeRow.insertCell(-1).appendChild(document.createTextNode("\u6a21\u7248\u7c7b\u578b"));
        typeRow.insertCell(-1).appendChild(FormBox.select("Type", this.types));
        var valueRow = box.insertRow(-1);
        valueRow.className = "winT4";
        var label = valueRow.insertCell(-1);
        label.vAlign = "top";
        label.appendChild(document.createTextNode("\u6a21\u7248\u5185\u5bb9"));
        var area = this.el("textarea", { name: "Value", "class": "area", rows: "18" });
        area.style.width = "98%";
        area.style.fontFamily = "monospace";
        valueRow.insertCell(-1).appendChild(area);
        var buttons = box.insertRow(-1).insertCell(-1);
        buttons.className = "winT4";
        buttons.colSpan = 2;
        buttons.align = "center";
        buttons.appendChild(this.button("\u63d2\u5165\u5e7f\u544a", function () { self.pickAds(); }));
        buttons.appendChild(document.createTextNode(" "));
        buttons.appendChild(this.button("\u4fdd  \u5b58", function () { self.save("0"); }));
        buttons.appendChild(document.createTextNode(" "));
        buttons.appendChild(this.button("\u53d6  \u6d88", function () { self.close(); }));
        editor.appendChild(box);
        body.appendChild(editor);
        this.editor = editor;
        this.refresh();
    },

    refresh: function () {
        jsnx.request("GET", this.url + "?Handle=open", null, function (html) {
            var cell = document.getElementById("_templets_");
            if (!cell) return;
            cell.innerHTML = html;
            // The three buttons of a row side by side.
            var rows = cell.getElementsByTagName("tr");
            for (var i = 0; i < rows.length; i++) {
                var last = rows[i].cells[rows[i].cells.length - 1];
                if (last) last.style.whiteSpace = "nowrap";
            }
        });
    },

    // Opens the editor on a template: name "" starts a new one.
    edit: function (name, type, text) {
        var form = this.editor;
        this.editing = name;
        document.getElementById("_editor_title_").innerHTML = "";
        document.getElementById("_editor_title_").appendChild(this.el("b", null, name ? "\u7f16\u8f91\u6a21\u7248" : "\u65b0\u5efa\u6a21\u7248"));
        form.elements["Name"].value = name;
        form.elements["Name"].readOnly = !!name;
        form.elements["Type"].value = /^[1-4]$/.test(type) ? type : "0";
        form.elements["Value"].value = text;
        form.style.display = "";
        (name ? form.elements["Value"] : form.elements["Name"]).focus();
    },

    close: function () {
        this.editing = null;
        this.editor.style.display = "none";
    },

    // Posts the editor's template; a new one whose name is taken is overwritten only once the
    // administrator agrees.
    save: function (rewrite) {
        var self = this;
        var form = this.editor;
        var fields = {
            Name: form.elements["Name"].value,
            Value: form.elements["Value"].value,
            Type: form.elements["Type"].value,
            Rewrite: this.editing ? "1" : rewrite
        };
        jsnx.request("POST", this.url + "?Handle=save", fields, function (text) {
            if (text == "OK") {
                self.close();
                self.refresh();
                MsgBox.show(MSG_HINT, "\u6a21\u7248\u5df2\u4fdd\u5b58");
            } else if (text == "\u540c\u540d\u6a21\u7248\u5df2\u5b58\u5728") {
                MsgBox.ask("\u540c\u540d\u6a21\u7248\u5df2\u5b58\u5728\uff0c\u662f\u5426\u8986\u76d6\uff1f", function () { self.save("1"); });
            } else {
                MsgBox.show(MSG_WARNING, text);
            }
        });
    },

    // The list's buttons.
    callModify: function (name) {
        var self = this;
        jsnx.request("GET", this.url + "?Handle=load&Name=" + encodeURIComponent(name), null, function (text) {
            var at = text.indexOf("$$$");
            if (at < 0) {
                MsgBox.show(MSG_WARNING, text);
                return;
            }
            self.edit(name, text.substring(0, at), text.substring(at + 3));
        });
    },

    callRename: function (name) {
        var self = this;
        FormBox.open("\u91cd\u547d\u540d\u6a21\u7248", FormBox.table([
            ["\u539f\u540d\u79f0", document.createTextNode(name)],
            ["\u65b0\u540d\u79f0", FormBox.input("NewName", name)]
        ]), [
            ["\u786e  \u5b9a", function () {
                var field = FormBox.field("NewName");
                jsnx.request("POST", self.url + "?Handle=rename", { OldName: name, NewName: field ? field.value : "" }, function (text) {
                    if (text == "OK") {
                        FormBox.close();
                        if (self.editing == name) self.close();
                        self.refresh();
                    } else {
                        MsgBox.show(MSG_WARNING, text);
                    }
                });
                return false;
            }],
            ["\u53d6  \u6d88", null]
        ]);
    },

    callRemove: function (name) {
        var self = this;
        MsgBox.ask("\u786e\u5b9a\u8981\u5220\u9664\u6a21\u7248\u201c" + name + "\u201d\u5417\uff1f", function () {
            jsnx.request("POST", self.url + "?Handle=delete", { Name: name }, function (text) {
                if (text == "OK") {
                    if (self.editing == name) self.close();
                    self.refresh();
                } else {
                    MsgBox.show(MSG_WARNING, text);
                }
            });
        });
    },

    // The advertisement picker in a box; the chosen advertisement (0: one drawn at random on
    // each showing) goes into the body as a call line of its own at the caret.
    pickAds: function () {
        var self = this;
        var area = this.editor.elements["Value"];
        var start = area.selectionStart, end = area.selectionEnd;
        var holder = this.el("div", { id: "_ads_" });
        FormBox.open("\u63d2\u5165\u5e7f\u544a", holder, [
            ["\u63d2  \u5165", function () {
                var boxes = holder.getElementsByTagName("input");
                var id = "0";
                for (var i = 0; i < boxes.length; i++) {
                    if (boxes[i].type == "radio" && boxes[i].name == "AdsId" && boxes[i].checked) id = boxes[i].value;
                }
                self.insert(area, start, end, "@ExportAds(\"" + id + "\")");
            }],
            ["\u53d6  \u6d88", null]
        ]);
        var box = FormBox.parts.box;
        box.style.width = "640px";
        box.style.marginLeft = "-320px";
        jsnx.Ads.doPage(1);
    },

    insert: function (area, start, end, line) {
        var text = area.value;
        if (!(start >= 0)) start = end = text.length;
        var before = text.substring(0, start), after = text.substring(end);
        if (before && before.charAt(before.length - 1) != "\n") line = "\n" + line;
        if (after.charAt(0) != "\n") line = line + "\n";
        area.value = before + line + after;
        var caret = before.length + line.length;
        area.focus();
        area.setSelectionRange(caret, caret);
    }
};

// The picker's list; its pager calls jsnx.Ads.doPage.
jsnx.Ads = new jsnx.List({ handle: "ads", cell: "_ads_", key: "AdsId" });

document.addEventListener("DOMContentLoaded", function () { Templet.build(); }, false);
