/*
 * The edit window of a topic or section: the mapped-section and link selects filled from the
 * site's sections, and the delete buttons of the stored icon and logo. The form posts into the
 * window's hidden frame; the answer there updates the tree of the section page that opened the
 * window. ASCII only.
 */
_import("kobix.Zavio.FormBox");
document.write('<script language="javascript" src="images/zv_staple0.js"></' + 'script>');
_import("kobix.Zavio.Staple");

// Deletes the row's icon or logo; the reply is "1" and a message, or "0" and why not. The
// picture's preview and delete buttons go with it.
function rpc_call_remove_file(kind, name, index, imgId, btnId) {
    jsnx.request("POST", "admin_staple.asp?Handle=removefile", { Kind: kind, Name: name, Index: index }, function (text) {
        text = String(text);
        if (text.charAt(0) != "1") {
            MsgBox.show(MSG_WARNING, text.substring(1));
            return;
        }
        var ids = [imgId, btnId];
        for (var i = 0; i < ids.length; i++) {
            var icon = document.getElementById(ids[i]);
            if (icon) icon.parentNode.removeChild(icon);
        }
        MsgBox.show(MSG_HINT, text.substring(1));
    });
}

document.addEventListener("DOMContentLoaded", function () {
    var form = document.getElementById("frmMain");
    if (!form) return;
    jsnx.Staple.load(function () {
        var mapping = form.elements["Mapping"];
        if (mapping) {
            jsnx.Staple.fill(mapping, ["0", "\u9009\u62e9\u6620\u5c04\u7684\u680f\u76ee"]);
            // The stored mapping stays chosen even when it lies outside the administrator's rows.
            var mapped = String(jsnx.Mapping || 0);
            mapping.value = mapped;
            if (mapping.value != mapped) {
                var row = jsnx.Staple.get(jsnx.Mapping);
                mapping.options.add(new Option(row ? row.Title : mapped, mapped));
                mapping.value = mapped;
            }
        }
        if (form.elements["LinkChild"] && form.elements["Category"].value == "1") {
            Kernel.setLink(form, "LinkChild", form.elements["LinkParent"].value);
        }
    });
}, false);
