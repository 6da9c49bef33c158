#
# What every inspector window shares: the toplevel with its toolbar (owner
# button) and info bar, closing, and the multi-column list boxes. Inspector
# windows are created by the application through their creating procedures
# (called with the window name and the geometry); the procedures here are
# their common ground.
#
# Widgets of every inspector window, written by the application:
#   <w>.toolbar.owner   button that inspects the object's owner
#   <w>.infobar.name    label with class, path and reference of the object
#

# Creates the toplevel of an inspector window with its toolbar and info bar.
# geom is a Tk geometry string or "".
proc inspector_createtoplevel {w geom} {
    global rovuv
    toplevel $w -class Inspector
    wm withdraw $w
    if {$geom ne ""} {
        if {[regexp {^(\d+x\d+)?([+-]-?\d+[+-]-?\d+)?$} $geom]} {
            wm geometry $w $geom
        }
    }
    wm protocol $w WM_DELETE_WINDOW [list inspector_close $w]
    ttk::frame $w.toolbar -style Toolbar.TFrame -padding {4 3}
    ttk::button $w.toolbar.owner -text "Owner" -style Tool.TButton -state disabled
    tooltip $w.toolbar.owner "Inspect the owner of this object"
    pack $w.toolbar.owner -side left
    ttk::frame $w.infobar -style Status.TFrame
    ttk::label $w.infobar.name -style StatusMuted.TLabel -anchor w
    pack $w.infobar.name -side left -fill x -expand 1
    pack $w.toolbar -side top -fill x
    pack $w.infobar -side top -fill x
    bind $w <Escape> [list inspector_close $w]
    bind $w <Control-w> [list inspector_close $w]
    after idle [list wm deiconify $w]
}

# The user closed the window: the application forgets the inspector, whose
# deletion then destroys the window.
proc inspector_close {w} {
    if {[catch {cvx_deleteinspector $w}]} {
        destroy $w
    }
}

proc destroy_inspector_toplevel {w} {
    catch {destroy $w}
}

# The object of the window is being deleted; the window goes with it.
proc inspector_hostobjectdeleted {w} {
}

# An icon for an object in list boxes; none yet.
proc get_icon_for_object {ptr} {
    return ""
}

#---- multi-column list boxes (a treeview with flat rows)

# Creates a list box at w with columns given as {key title width ...};
# the rows are keyed by object reference.
proc multicolumnlistbox {w columns} {
    set keys {}
    foreach {key title width} $columns {
        lappend keys $key
    }
    ttk::treeview $w -columns [lrange $keys 1 end] -selectmode browse
    set first 1
    foreach {key title width} $columns {
        set col [expr {$first ? "#0" : $key}]
        $w heading $col -text $title -anchor w
        $w column $col -width $width -stretch [expr {$key eq [lindex $keys end]}]
        set first 0
    }
    set ::multicolumnlistbox_keys($w) $keys
    bind $w <Double-1> {inspect_object [%W focus]}
    bind $w <Return> {inspect_object [%W focus]}
    bind $w <Destroy> [list unset -nocomplain ::multicolumnlistbox_keys($w)]
    return $w
}

# Adds a row: data is a dict of column values (ptr, name, class, info, ...).
proc multicolumnlistbox_insert {w rowid data {icon ""}} {
    if {![winfo exists $w]} return
    set keys [expr {[info exists ::multicolumnlistbox_keys($w)] ? $::multicolumnlistbox_keys($w) : {name class info}}]
    set values {}
    foreach key [lrange $keys 1 end] {
        lappend values [expr {[dict exists $data $key] ? [dict get $data $key] : ""}]
    }
    set text [expr {[dict exists $data [lindex $keys 0]] ? [dict get $data [lindex $keys 0]] : ""}]
    if {[$w exists $rowid]} {set rowid {}}
    set opts [list -text $text -values $values]
    if {$icon ne ""} {lappend opts -image $icon}
    if {$rowid eq ""} {
        $w insert {} end {*}$opts
    } else {
        $w insert {} end -id $rowid {*}$opts
    }
}

proc multicolumnlistbox_deleteall {w} {
    if {[winfo exists $w]} {
        $w delete [$w children {}]
    }
}

# Shows that the list is empty.
proc multicolumnlistbox_adddummyline {w} {
    if {[winfo exists $w]} {
        $w insert {} end -text "(no objects)" -tags dummy
    }
}
