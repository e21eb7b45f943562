/*
 * The new-content form's helpers on the section page: the attachment's source (a local file, a
 * remote address or the media library) with the JAD and preview fields it allows, and the
 * cursor position in the text. ASCII only.
 */

// The fields of each attachment source, by the number of its radio button.
var attachFields = [["Attach0", "JAD0", "PRE0"], ["Attach1", "JAD1", "PRE1"], ["Attach2"]];

// The chosen source's first field is enabled and every other source's fields are disabled; its
// JAD and preview fields follow what its first field holds.
function setAttach(radio) {
    var form = radio.form;
    var chosen = parseInt(radio.value, 10);
    for (var n = 0; n < attachFields.length; n++) {
        for (var f = 0; f < attachFields[n].length; f++) {
            var field = form.elements[attachFields[n][f]];
            if (field) field.disabled = n != chosen || f > 0;
        }
    }
    var first = form.elements[attachFields[chosen][0]];
    if (first && chosen < 2) chkAttach(first, chosen);
}

// A JAR opens its JAD and preview fields; a video or software file its preview field.
function chkAttach(input, n) {
    var form = input.form;
    var name = String(input.value).replace(/[?#].*$/, "");
    var dot = name.lastIndexOf(".");
    var ext = dot < 0 ? "" : name.substring(dot + 1).toLowerCase();
    var media = ("|" + String(jsnx.Allow || "").toLowerCase() + "|").indexOf("|" + ext + "|") >= 0 && ext != "";
    var jad = form.elements["JAD" + n];
    var pre = form.elements["PRE" + n];
    if (jad) jad.disabled = input.disabled || ext != "jar";
    if (pre) pre.disabled = input.disabled || !(ext == "jar" || media);
}

// The cursor's position in the text field that the event happened in.
Form.getLength = function (event) {
    var field = event ? event.target || event.srcElement : null;
    return field && typeof field.selectionStart == "number" ? field.selectionStart : 0;
};
