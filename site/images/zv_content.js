/*
 * The content page: the content list (filters, order, pages and the rows' and toolbar's
 * actions), the section selects of its forms, and the import form's sources. ASCII only.
 */
_import("kobix.Zavio.FormBox");
document.write('<script language="javascript" src="images/zv_staple0.js"></' + 'script>');
_import("kobix.Zavio.Staple");
_import("kobix.Zavio.Kernel");

jsnx.Tabs = ["\u5185\u5bb9\u5217\u8868", "\u65b0\u5efa\u5185\u5bb9", "\u5bfc\u5165\u7d20\u6750"];

// The edit window opened from the list answers into its own frame and shows the front page.
var Simulator = jsnx.Simulator;

jsnx.Content = new jsnx.List({ url: "admin_content.asp", key: "SeqId" });

// Every filter starts on "any" (100); parent 0 is every section.
jsnx.Content.parent = 0;
jsnx.Content.category = 100;
jsnx.Content.commend = 100;
jsnx.Content.hot = 100;
jsnx.Content.stat = 100;
jsnx.Content.exam = 100;

jsnx.Content.params = function () {
    return {
        Parent: this.parent,
        Sort: this.sort == 1 ? "Hit" : "SeqId",
        SortType: this.sortType,
        Category: this.category,
        Commend: this.commend,
        Hot: this.hot,
        Stat: this.stat,
        Examine: this.exam
    };
};

// A box with a section select; done gets the chosen section's id.
jsnx.Content.chooseStaple = function (title, done) {
    var content = document.createElement("div");
    var select = document.createElement("select");
    select.id = "content_target";
    select.className = "sel";
    select.style.width = "240px";
    jsnx.Staple.fill(select, ["0", "\u9009\u62e9\u76ee\u6807\u680f\u76ee"], 0);
    content.appendChild(select);
    StapleBox.open(title, content, [["\u786e\u5b9a", function () {
        if (select.value == "0") {
            MsgBox.show(MSG_WARNING, "\u8bf7\u9009\u62e9\u60a8\u8981\u79fb\u52a8\u7684\u76ee\u6807\u680f\u76ee");
            return false;
        }
        done(select.value);
        return true;
    }], ["\u53d6\u6d88", null]]);
};

// A box asking whether to delete the contents, with or without their media; done gets Type.
jsnx.Content.askRemove = function (question, done) {
    var content = document.createElement("div");
    content.appendChild(document.createTextNode(question));
    content.appendChild(document.createElement("br"));
    var box = document.createElement("input");
    box.type = "checkbox";
    box.id = "content_with_matter";
    var label = document.createElement("label");
    label.htmlFor = box.id;
    label.appendChild(document.createTextNode("\u540c\u65f6\u5220\u9664\u5185\u5bb9\u7684\u9644\u4ef6\u548c\u6587\u4e2d\u7684\u7d20\u6750"));
    content.appendChild(box);
    content.appendChild(label);
    StapleBox.open("\u5220\u9664\u5185\u5bb9", content, [["\u786e\u5b9a", function () {
        done(box.checked ? 1 : 0);
    }], ["\u53d6\u6d88", null]]);
};

// Hides (0) or restores (1) the ticked contents.
jsnx.Content.changeAll = function (form, type) {
    this.batch(form, "change", { Type: type });
};

jsnx.Content.examineAll = function (form) {
    this.batch(form, "examine", {});
};

jsnx.Content.moveAll = function (form) {
    var keys = this.selected(form);
    if (!keys) return this.batch(form, "move", {});
    var self = this;
    this.chooseStaple("\u79fb\u52a8\u5185\u5bb9", function (staple) {
        self.post("move", { Content: keys, Staple: staple }, function () { self.reload(); });
    });
};

jsnx.Content.removeAll = function (form) {
    var keys = this.selected(form);
    if (!keys) return this.batch(form, "remove", {});
    var self = this;
    this.askRemove("\u786e\u5b9a\u8981\u5220\u9664\u9009\u4e2d\u7684\u5185\u5bb9\u5417\uff1f", function (type) {
        self.post("remove", { SeqId: keys, Type: type }, function () { self.reload(); });
    });
};

// A row's management select: 1 edit, 2 hide or restore, 3 move, 4 delete, 5 approve, 6 its
// front page.
jsnx.Content.control = function (select, id, staple, intime) {
    var choice = select.value;
    var hidden = select.getAttribute("stat") == "1";
    select.value = "0";
    var self = this;
    var done = function () { self.reload(); };
    if (choice == "1") {
        jsnx.Kernel.open("admin_content.asp?Handle=modify&SeqId=" + id, "zv_content_" + id, 760, 600);
    } else if (choice == "2") {
        this.post("change", { SeqId: id, Type: hidden ? 1 : 0 }, done);
    } else if (choice == "3") {
        this.chooseStaple("\u79fb\u52a8\u5185\u5bb9", function (target) {
            self.post("move", { Content: id, Staple: target }, done);
        });
    } else if (choice == "4") {
        this.askRemove("\u786e\u5b9a\u8981\u5220\u9664\u8fd9\u6761\u5185\u5bb9\u5417\uff1f", function (type) {
            self.post("remove", { SeqId: id, Type: type }, done);
        });
    } else if (choice == "5") {
        this.post("examine", { SeqId: id }, done);
    } else if (choice == "6") {
        jsnx.Simulator.open("content.asp?StapleId=" + staple + "&ContentId=" + id + "&Intime=" + intime);
    }
};

// The import form's sources: 0 the server's files, 1 uploaded files, 2 remote addresses.
function chkAttachX(radio) {
    jsnx.Kernel.chooseImportSource(radio);
}

// One more file input for an upload, ten at most, each on a line of its own.
function addAttach(button) {
    var first = document.getElementById("_attach_1_0_");
    if (!first) return;
    jsnx.Kernel.addImportFile(first.parentNode, function (list, input) {
        list.appendChild(document.createElement("br"));
        list.appendChild(input);
    });
}

document.addEventListener("DOMContentLoaded", function () {
    jsnx.Staple.load(function () {
        var form = function (id) { return document.getElementById(id); };
        if (form("frmMain_0")) jsnx.Staple.fill(form("frmMain_0").elements["Parent"], ["0", "\u9009\u62e9\u680f\u76ee"], 0);
        if (form("frmMain_1")) jsnx.Staple.fill(form("frmMain_1").elements["StapleId"], null, jsnx.SeqId);
        if (form("frmMain_2")) {
            jsnx.Staple.fill(form("frmMain_2").elements["Staple"], ["0", "\u9009\u62e9\u60a8\u8981\u5bfc\u5165\u7684\u680f\u76ee"], 0);
        }
    });
    jsnx.Content.doPage(1);
}, false);
