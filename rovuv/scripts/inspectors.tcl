#
# What every inspector window shares: the toplevel with its toolbar (owner
# button) and info bar, the rows of fields, writing edits back, closing, the
# icons of objects and the multi-column list boxes. Inspector windows are
# created by the application through their creating procedures (called with
# the window name and the geometry; see inspectorwindows.tcl and
# inspectormodules.tcl); the procedures here are their common ground.
#
# Widgets of every inspector window, written by the application:
#   <w>.toolbar.owner   button that inspects the object's owner
#   <w>.infobar.name    label with class, path and reference of the object
#

# Where the next inspector window opens when no geometry is given: each one
# a little below and to the right of the last.
set ::inspector_cascade 0

proc inspector_setup_styles {} {
    global rovuv
    if {[info exists ::inspector_styles_done]} return
    set ::inspector_styles_done 1
    ttk::style configure FieldKey.TLabel -foreground $rovuv(muted) -padding {0 3 10 3}
    ttk::style configure FieldValue.TLabel -padding {2 3}
    ttk::style configure Form.TFrame -background $rovuv(bg)
    ttk::style configure Link.TButton -padding {2 1} -relief flat -foreground $rovuv(accent) -anchor w \
        -background $rovuv(bg) -bordercolor $rovuv(bg) -lightcolor $rovuv(bg) -darkcolor $rovuv(bg)
    ttk::style map Link.TButton -foreground [list disabled $rovuv(muted) active $rovuv(eventfg)] \
        -background [list active $rovuv(accentlight)] -bordercolor [list active $rovuv(accentlight)] \
        -lightcolor [list active $rovuv(accentlight)] -darkcolor [list active $rovuv(accentlight)]
    # an entry the user changed and has not written back yet
    ttk::style configure Edited.TEntry -fieldbackground #fef3c7
    ttk::style configure Edited.TCombobox -fieldbackground #fef3c7
    ttk::style map Edited.TCombobox -fieldbackground [list readonly #fef3c7]
    # a choice among fixed values looks like the entries beside it
    ttk::style map Choice.TCombobox -fieldbackground [list readonly white] \
        -selectbackground [list readonly white] -selectforeground [list readonly $rovuv(text)]
    # the tabs of the inspectors' notebooks: the one shown joins its page
    ttk::style configure TNotebook -background $rovuv(bg) -bordercolor $rovuv(border)
    ttk::style map TNotebook.Tab -background [list selected $rovuv(bg) !selected #e5e7eb] \
        -foreground [list !selected $rovuv(muted)]
    ttk::style configure Count.TLabel -foreground $rovuv(muted) -font RovuvSmall -padding {8 3}
    ttk::style configure Hint.TLabel -foreground $rovuv(muted) -font RovuvSmall
}

# Creates the toplevel of an inspector window with its toolbar and info bar.
# geom is a Tk geometry string or ""; size is the size to take without one.
proc inspector_createtoplevel {w geom {size ""}} {
    global rovuv
    inspector_setup_styles
    toplevel $w -class Inspector -background $rovuv(bg)
    wm withdraw $w
    if {$geom ne "" && [regexp {^(\d+x\d+)?([+-]-?\d+[+-]-?\d+)?$} $geom]} {
        wm geometry $w $geom
    } else {
        # cascading from the top left corner of the main window
        set n [expr {$::inspector_cascade % 10}]
        incr ::inspector_cascade
        set x [expr {[winfo rootx .] + 60 + 28 * $n}]
        set y [expr {[winfo rooty .] + 40 + 28 * $n}]
        wm geometry $w "$size+$x+$y"
        set ::inspector_var($w,autosize) 1
    }
    wm protocol $w WM_DELETE_WINDOW [list inspector_close $w]
    # the icon of the object's kind for the window too
    if {![catch {get_icon_for_object [inspector_object $w]} icon] && $icon ne ""} {
        catch {wm iconphoto $w $icon}
    }
    ttk::frame $w.toolbar -style Toolbar.TFrame -padding {4 3}
    ttk::button $w.toolbar.owner -text "Owner" -style Tool.TButton -state disabled
    tooltip $w.toolbar.owner "Inspect the owner of this object"
    pack $w.toolbar.owner -side left
    ttk::frame $w.infobar -style Status.TFrame
    ttk::label $w.infobar.name -style StatusMuted.TLabel -anchor w
    pack $w.infobar.name -side left -fill x -expand 1
    pack $w.toolbar -side top -fill x
    pack [ttk::separator $w.sep0 -orient horizontal] -side top -fill x
    pack $w.infobar -side top -fill x
    pack [ttk::separator $w.sep1 -orient horizontal] -side top -fill x
    bind $w <Escape> [list inspector_close $w]
    bind $w <Control-w> [list inspector_close $w]
    bind $w <F5> [list inspector_refresh $w]
    after idle [list catch [list wm deiconify $w]]
}

# A button of the window's toolbar, after those already there: an icon,
# or a text when image is "".
proc inspector_toolbutton {w name image tip cmd {text ""}} {
    if {$image eq ""} {
        ttk::button $w.toolbar.$name -text $text -style Tool.TButton -command $cmd
    } else {
        ttk::button $w.toolbar.$name -image icon_$image -style Tool.TButton -command $cmd
    }
    tooltip $w.toolbar.$name $tip
    pack $w.toolbar.$name -side left
    return $w.toolbar.$name
}

proc inspector_toolseparator {w name} {
    pack [ttk::separator $w.toolbar.$name -orient vertical] -side left -fill y -padx 4 -pady 2
}

# The object an inspector window shows (the reference in its name).
proc inspector_object {w} {
    return [string range [lindex [split $w -] 0] 1 end]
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
    array unset ::inspector_var "$w,*"
    array unset ::inspector_edited "$w.*"
}

# The object of the window is being deleted; the window goes with it, and
# nothing in it may reach the object any more.
proc inspector_hostobjectdeleted {w} {
    if {[winfo exists $w]} {
        foreach after [after info] {
            if {[string first $w [lindex [after info $after] 0]] >= 0} {after cancel $after}
        }
    }
}

# Every widget shown again from the object (the user's unsaved edits go).
proc inspector_refresh {w} {
    catch {cvx_updateinspector $w}
    inspector_clear_edited $w
}

# Writes the edits of the window back into the object; the window then
# shows what the object holds (a refused edit reverts).
proc inspector_writeback {w} {
    if {[catch {cvx_writebackinspector $w} err]} {
        bell
    }
    if {[winfo exists $w]} {
        inspector_clear_edited $w
    }
}

proc inspector_clear_edited {w} {
    foreach e [array names ::inspector_edited "$w*"] {
        if {[winfo exists $e]} {
            $e configure -style [expr {[winfo class $e] eq "TCombobox" ? "Choice.TCombobox" : "TEntry"}]
        }
        unset ::inspector_edited($e)
    }
}

proc inspector_mark_edited {e} {
    if {![info exists ::inspector_edited($e)]} {
        set ::inspector_edited($e) 1
        $e configure -style [expr {[winfo class $e] eq "TCombobox" ? "Edited.TCombobox" : "Edited.TEntry"}]
    }
}

#---- rows of fields

# A form: a frame whose rows are made by inspector_row.
proc inspector_form {f} {
    ttk::frame $f -padding {12 10}
    grid columnconfigure $f 0 -weight 1
    return $f
}

# One row of a form at <form>.<name>: a key label <form>.<name>.l and, at
# <form>.<name>.e, the value: kind "label" (read-only text), "entry"
# (written back on Enter), "link" (a button that inspects an object),
# "check" (a check box for a 0/1 entry, written back at once), "combo"
# (choices for an entry). hint is a short text after the value.
proc inspector_row {form name label kind {hint ""} {choices {}}} {
    set w [winfo toplevel $form]
    set r [ttk::frame $form.$name]
    ttk::label $r.l -text $label -style FieldKey.TLabel
    set value $r.e
    switch -- $kind {
        label {
            ttk::label $r.e -style FieldValue.TLabel -anchor w -justify left
        }
        entry {
            ttk::entry $r.e -width 28
            inspector_bind_entry $w $r.e
        }
        link {
            ttk::button $r.e -style Link.TButton -text "n/a" -state disabled
        }
        check {
            # the application writes "1" or "0" into the (hidden) entry, which shares its variable with the box
            set var ::inspector_var($w,$name)
            set $var 0
            ttk::entry $r.e -textvariable $var
            set value [ttk::checkbutton $r.c -variable $var -onvalue 1 -offvalue 0 -text $hint \
                           -command [list inspector_writeback $w]]
            set hint ""
        }
        combo {
            set var ::inspector_var($w,$name)
            set $var ""
            ttk::entry $r.e -textvariable $var
            set value [ttk::combobox $r.c -textvariable $var -values $choices -state readonly -width 26 \
                           -style Choice.TCombobox]
            bind $r.c <<ComboboxSelected>> [list inspector_mark_edited $r.c]
        }
    }
    grid $r.l $value -sticky w
    grid configure $value -sticky ew -pady 1
    grid columnconfigure $r 1 -weight 1
    if {$hint ne ""} {
        ttk::label $r.h -text $hint -style Hint.TLabel
        grid $r.h -row 0 -column 2 -sticky w -padx {6 0}
    }
    grid $r -sticky ew
    return $r
}

# Gives the key labels of a form's rows one width, so that the values line up.
proc inspector_form_align {form} {
    set width 0
    foreach r [winfo children $form] {
        if {[winfo exists $r.l]} {set width [expr {max($width, [winfo reqwidth $r.l])}]}
    }
    foreach r [winfo children $form] {
        if {[winfo exists $r.l]} {grid columnconfigure $r 0 -minsize $width}
    }
}

# Enter writes the window's edits back; typing marks the entry as edited.
proc inspector_bind_entry {w e} {
    bind $e <Return> [list inspector_writeback $w]
    bind $e <KP_Enter> [list inspector_writeback $w]
    bind $e <Escape> "[list inspector_refresh $w]; break"
    bind $e <Key> [list inspector_entry_key %W %K]
}

proc inspector_entry_key {e key} {
    if {$key in {Return KP_Enter Escape Tab ISO_Left_Tab Left Right Home End Up Down Shift_L Shift_R
                 Control_L Control_R Alt_L Alt_R}} return
    inspector_mark_edited $e
}

# A page of a notebook holding a list box of objects at <page>.main.list
# with the number of objects below it in <page>.label.
proc inspector_listpage {page {columns {name Name 200 class Class 130 info Info 320}}} {
    ttk::frame $page
    ttk::frame $page.main
    multicolumnlistbox $page.main.list $columns
    ttk::label $page.label -style Count.TLabel -anchor w
    pack $page.label -side bottom -fill x
    pack $page.main -side top -fill both -expand 1
    return $page
}

#---- icons of objects

# The icon of an object in lists and in the object tree: modules show the
# small size of the icon their display string names, everything else the
# icon of its kind ("" for a reference that no longer names an object).
proc get_icon_for_object {ptr} {
    if {[catch {cvx_getobjectclassname $ptr} cls]} {return ""}
    if {[info exists ::objicon_byclass($cls)]} {
        return $::objicon_byclass($cls)
    }
    set base [cvx_getobjectbaseclass $ptr]
    switch -- $base {
        cSimpleModule {return [objicon_module $ptr simplemodule]}
        cCompoundModule {return [objicon_module $ptr compoundmodule]}
        cMessage {set kind message}
        cArray {set kind array}
        cQueue {set kind queue}
        cGate {set kind gate}
        cPar {set kind parameter}
        cChannel {set kind channel}
        cOutVector {set kind outvector}
        cMessageHeap {set kind fes}
        cWatchBase {set kind watch}
        cStatistic {
            set kind [expr {[regexp {Histogram|PSquare|KSplit|DensityEst} $cls] ? "histogram" : "statistic"}]
        }
        default {
            switch -glob -- $cls {
                cSimulation {set kind simulation}
                cDefaultList - cHead {set kind list}
                cFunctionType {set kind function}
                cModuleType - cModuleInterface - cChannelType - cNetworkType - cLinkType - cClassFactory -
                cEnum {set kind type}
                default {set kind object}
            }
        }
    }
    set img icon_obj_$kind
    if {$img ni [image names]} {set img ""}
    set ::objicon_byclass($cls) $img
    return $img
}

# The small icon ("_vs") named by the module's display string, or the icon of its kind.
proc objicon_module {ptr kind} {
    set fallback icon_obj_$kind
    if {[catch {cvx_getobjectfield $ptr displayString} ds] || $ds eq ""} {return $fallback}
    if {[catch {cvx_displaystring $ds getTagArg i 0} name] || $name eq ""} {return $fallback}
    if {![info exists ::objicon_byname($name)]} {
        set ::objicon_byname($name) [objicon_load $name]
    }
    set img $::objicon_byname($name)
    return [expr {$img eq "" ? $fallback : $img}]
}

proc objicon_load {name} {
    # a size the name gives itself ("device/server_l") is not the one wanted here
    regsub {_(vs|s|l|vl)$} $name "" base
    foreach dir [split $::CORVEX_BITMAP_PATH ";"] {
        if {$dir eq ""} continue
        foreach file [list $dir/${base}_vs.png $dir/${base}_vs.gif] {
            if {[file isfile $file] && ![catch {image create photo -file $file} img]} {
                return $img
            }
        }
    }
    return ""
}

#---- multi-column list boxes
#
# A list box shows a list of objects in sortable columns. Lists may hold a
# hundred thousand lines, more than a Tk tree view takes in quickly: the
# lines are kept in a Tcl list, and the tree view at <w> holds only the few
# that fit in the window, filled again when the list scrolls or changes
# (once per idle time however many lines came). The scroll bar at <w>_sb
# belongs to the list, not to the tree view.
#
# ::mclb(<w>,keys)     column keys, the first one shown in the tree column
# ::mclb(<w>,rows)     the lines: {rowid data icon}, data a dict by key
# ::mclb(<w>,view)     line numbers in display order when sorted, else ""
# ::mclb(<w>,top)      number of the first line shown
# ::mclb(<w>,sel)      rowid of the selected line ("" for none)
# ::mclb(<w>,sortkey) ::mclb(<w>,sortdir)   the sort column and order
# ::mclb(<w>,dummy)    1 when the list shows "(no objects)"

# Creates a list box at w with columns given as {key title width ...}, and
# lays it out with its scroll bar in its parent (which it should fill).
proc multicolumnlistbox {w columns {height 10}} {
    inspector_setup_styles
    set keys {}
    foreach {key title width} $columns {
        lappend keys $key
    }
    ttk::treeview $w -columns [lrange $keys 1 end] -selectmode browse -height $height
    ttk::scrollbar ${w}_sb -orient vertical -command [list multicolumnlistbox_yview $w]
    set first 1
    foreach {key title width} $columns {
        set col [expr {$first ? "#0" : $key}]
        $w heading $col -text $title -anchor w -command [list multicolumnlistbox_sort $w $key]
        $w column $col -width $width -minwidth 40 -stretch [expr {$key eq [lindex $keys end]}]
        set ::mclb($w,title,$key) $title
        set first 0
    }
    $w tag configure dummy -foreground $::rovuv(muted)
    array set ::mclb [list $w,keys $keys $w,rows {} $w,view {} $w,top 0 $w,sel "" $w,sortkey "" $w,sortdir "" \
                          $w,dummy 0 $w,menukinds {(default) object graphical output tree}]
    set parent [winfo parent $w]
    grid $w ${w}_sb -in $parent -sticky nsew
    grid columnconfigure $parent 0 -weight 1
    grid rowconfigure $parent 0 -weight 1

    bind $w <<TreeviewSelect>> {multicolumnlistbox_selected %W}
    bind $w <Double-1> {multicolumnlistbox_open %W %x %y}
    bind $w <Return> {multicolumnlistbox_inspect %W; break}
    bind $w <KP_Enter> {multicolumnlistbox_inspect %W; break}
    bind $w <Button-3> {multicolumnlistbox_popup %W %x %y %X %Y}
    bind $w <Configure> {multicolumnlistbox_schedule %W}
    bind $w <MouseWheel> {multicolumnlistbox_scroll %W [expr {%D > 0 ? -3 : 3}]; break}
    bind $w <Button-4> {multicolumnlistbox_scroll %W -3; break}
    bind $w <Button-5> {multicolumnlistbox_scroll %W 3; break}
    foreach {key step} {Up -1 Down 1 Prior -page Next page Home -all End all} {
        bind $w <$key> [list multicolumnlistbox_key %W $step]
        bind $w <$key> +break
    }
    bind $w <Destroy> [list multicolumnlistbox_forget $w]
    return $w
}

proc multicolumnlistbox_forget {w} {
    if {[info exists ::mclb($w,pending)]} {after cancel $::mclb($w,pending)}
    array unset ::mclb "$w,*"
}

# Adds a line: data is a dict of column values (ptr, name, class, info, ...).
proc multicolumnlistbox_insert {w rowid data {icon ""}} {
    if {![info exists ::mclb($w,rows)]} return
    lappend ::mclb($w,rows) [list $rowid $data $icon]
    if {$::mclb($w,dummy)} {set ::mclb($w,dummy) 0}
    if {$::mclb($w,sortkey) ne ""} {set ::mclb($w,view) ""}
    if {![info exists ::mclb($w,pending)]} {
        set ::mclb($w,pending) [after idle [list multicolumnlistbox_render $w]]
    }
}

proc multicolumnlistbox_deleteall {w} {
    if {![info exists ::mclb($w,rows)]} return
    set ::mclb($w,rows) {}
    set ::mclb($w,view) {}
    set ::mclb($w,dummy) 0
    multicolumnlistbox_schedule $w
}

# Shows that the list is empty.
proc multicolumnlistbox_adddummyline {w} {
    if {![info exists ::mclb($w,rows)]} return
    set ::mclb($w,dummy) 1
    multicolumnlistbox_schedule $w
}

# The lines as they are shown (sorted), each {rowid data}.
proc multicolumnlistbox_getrows {w} {
    set out {}
    foreach i [multicolumnlistbox_order $w] {
        lappend out [lrange [lindex $::mclb($w,rows) $i] 0 1]
    }
    return $out
}

# The rowid of the selected line, or "".
proc multicolumnlistbox_curselection {w} {
    return [expr {[info exists ::mclb($w,sel)] ? $::mclb($w,sel) : ""}]
}

proc multicolumnlistbox_schedule {w} {
    if {[info exists ::mclb($w,rows)] && ![info exists ::mclb($w,pending)]} {
        set ::mclb($w,pending) [after idle [list multicolumnlistbox_render $w]]
    }
}

# Line numbers in display order.
proc multicolumnlistbox_order {w} {
    set n [llength $::mclb($w,rows)]
    if {$::mclb($w,sortkey) eq ""} {
        if {$n == 0} {return {}}
        return [lsearch -all [lrepeat $n x] x]
    }
    if {[llength $::mclb($w,view)] != $n} {
        set key $::mclb($w,sortkey)
        set keyed {}
        set i 0
        foreach row $::mclb($w,rows) {
            set data [lindex $row 1]
            lappend keyed [list [expr {[dict exists $data $key] ? [dict get $data $key] : ""}] $i]
            incr i
        }
        set sorted [lsort -dictionary -index 0 -$::mclb($w,sortdir) $keyed]
        set ::mclb($w,view) [lsearch -all -inline -subindices -index 1 $sorted *]
    }
    return $::mclb($w,view)
}

# The number of the line shown at position pos.
proc multicolumnlistbox_lineat {w pos} {
    if {$::mclb($w,sortkey) eq ""} {return $pos}
    return [lindex [multicolumnlistbox_order $w] $pos]
}

# How many lines fit in the tree view.
proc multicolumnlistbox_visible {w} {
    set rh [ttk::style lookup Treeview -rowheight]
    if {![string is integer -strict $rh] || $rh <= 0} {set rh 20}
    set height [winfo height $w]
    if {$height <= 1} {return [$w cget -height]}
    set top [expr {[info exists ::mclb($w,headingheight)] ? $::mclb($w,headingheight) : 26}]
    return [expr {max(1, ($height - $top - 2) / $rh)}]
}

proc multicolumnlistbox_render {w} {
    unset -nocomplain ::mclb($w,pending)
    if {![winfo exists $w] || ![info exists ::mclb($w,rows)]} return
    set keys $::mclb($w,keys)
    set n [llength $::mclb($w,rows)]
    set visible [multicolumnlistbox_visible $w]
    set top $::mclb($w,top)
    if {$top > $n - $visible} {set top [expr {$n - $visible}]}
    if {$top < 0} {set top 0}
    set ::mclb($w,top) $top
    set shown [expr {min($visible, $n - $top)}]
    set sorted [expr {$::mclb($w,sortkey) ne ""}]
    if {$sorted} {set order [multicolumnlistbox_order $w]}

    set items [$w children {}]
    if {$::mclb($w,dummy) && $n == 0} {
        $w delete $items
        $w insert {} end -id dummy -text "(no objects)" -tags dummy
        ${w}_sb set 0 1
        return
    }
    if {"dummy" in $items} {
        $w delete dummy
        set items [$w children {}]
    }
    set selitem ""
    for {set k 0} {$k < $shown} {incr k} {
        set i [expr {$sorted ? [lindex $order [expr {$top + $k}]] : $top + $k}]
        lassign [lindex $::mclb($w,rows) $i] rowid data icon
        set values {}
        foreach key [lrange $keys 1 end] {
            lappend values [expr {[dict exists $data $key] ? [dict get $data $key] : ""}]
        }
        set text [expr {[dict exists $data [lindex $keys 0]] ? [dict get $data [lindex $keys 0]] : ""}]
        if {$k < [llength $items]} {
            $w item r$k -text $text -values $values -image $icon
        } else {
            $w insert {} end -id r$k -text $text -values $values -image $icon
        }
        set ::mclb($w,row,r$k) $rowid
        if {$rowid ne "" && $rowid eq $::mclb($w,sel)} {set selitem r$k}
    }
    for {set k $shown} {$k < [llength $items]} {incr k} {
        $w delete r$k
        unset -nocomplain ::mclb($w,row,r$k)
    }
    if {[$w selection] ne $selitem} {
        set ::mclb($w,rendering) 1
        $w selection set $selitem
    }
    if {$selitem ne ""} {$w focus $selitem}
    if {$n == 0} {
        ${w}_sb set 0 1
    } else {
        ${w}_sb set [expr {double($top) / $n}] [expr {double($top + $shown) / $n}]
    }
    # the tree view's own heading height, once it is on the screen
    if {$shown > 0 && ![info exists ::mclb($w,headingheight)]} {
        set bbox [$w bbox r0]
        if {[llength $bbox] == 4} {
            set ::mclb($w,headingheight) [lindex $bbox 1]
            if {[multicolumnlistbox_visible $w] != $visible} {multicolumnlistbox_schedule $w}
        }
    }
}

proc multicolumnlistbox_selected {w} {
    if {[info exists ::mclb($w,rendering)]} {
        unset ::mclb($w,rendering)
        return
    }
    set item [lindex [$w selection] 0]
    if {[info exists ::mclb($w,row,$item)]} {
        set ::mclb($w,sel) $::mclb($w,row,$item)
    }
}

proc multicolumnlistbox_scroll {w lines} {
    if {![info exists ::mclb($w,top)]} return
    set ::mclb($w,top) [expr {max(0, $::mclb($w,top) + $lines)}]
    multicolumnlistbox_render $w
}

proc multicolumnlistbox_yview {w args} {
    set n [llength $::mclb($w,rows)]
    set visible [multicolumnlistbox_visible $w]
    switch -- [lindex $args 0] {
        moveto {set ::mclb($w,top) [expr {int(round([lindex $args 1] * $n))}]}
        scroll {
            lassign $args - count what
            set step [expr {$what eq "pages" ? $visible - 1 : 1}]
            incr ::mclb($w,top) [expr {$count * $step}]
        }
    }
    if {$::mclb($w,top) < 0} {set ::mclb($w,top) 0}
    multicolumnlistbox_render $w
}

# Keys move the selection over all lines, scrolling as needed.
proc multicolumnlistbox_key {w step} {
    set n [llength $::mclb($w,rows)]
    if {$n == 0} return
    set visible [multicolumnlistbox_visible $w]
    set pos [multicolumnlistbox_selpos $w]
    switch -- $step {
        -all {set pos 0}
        all {set pos [expr {$n - 1}]}
        -page {set pos [expr {$pos < 0 ? 0 : $pos - $visible + 1}]}
        page {set pos [expr {$pos < 0 ? 0 : $pos + $visible - 1}]}
        default {set pos [expr {$pos < 0 ? 0 : $pos + $step}]}
    }
    set pos [expr {max(0, min($n - 1, $pos))}]
    set ::mclb($w,sel) [lindex $::mclb($w,rows) [multicolumnlistbox_lineat $w $pos] 0]
    set top $::mclb($w,top)
    if {$pos < $top} {set ::mclb($w,top) $pos}
    if {$pos >= $top + $visible} {set ::mclb($w,top) [expr {$pos - $visible + 1}]}
    multicolumnlistbox_render $w
}

# The display position of the selected line, or -1.
proc multicolumnlistbox_selpos {w} {
    set sel $::mclb($w,sel)
    if {$sel eq ""} {return -1}
    set i [lsearch -exact -index 0 $::mclb($w,rows) $sel]
    if {$i < 0 || $::mclb($w,sortkey) eq ""} {return $i}
    return [lsearch -exact -integer [multicolumnlistbox_order $w] $i]
}

# Sorts by a column; the same column again reverses the order, a third
# time goes back to the order of the container.
proc multicolumnlistbox_sort {w key} {
    if {$::mclb($w,sortkey) ne $key} {
        set ::mclb($w,sortkey) $key
        set ::mclb($w,sortdir) increasing
    } elseif {$::mclb($w,sortdir) eq "increasing"} {
        set ::mclb($w,sortdir) decreasing
    } else {
        set ::mclb($w,sortkey) ""
    }
    set ::mclb($w,view) ""
    set first 1
    foreach k $::mclb($w,keys) {
        set col [expr {$first ? "#0" : $k}]
        set title $::mclb($w,title,$k)
        if {$k eq $::mclb($w,sortkey)} {
            append title [expr {$::mclb($w,sortdir) eq "increasing" ? "  \u25B4" : "  \u25BE"}]
        }
        $w heading $col -text $title
        set first 0
    }
    multicolumnlistbox_render $w
}

proc multicolumnlistbox_open {w x y} {
    if {[$w identify region $x $y] ni {tree cell}} return
    set key [multicolumnlistbox_columnkey $w [$w identify column $x $y]]
    set item [$w identify item $x $y]
    if {[info exists ::mclb($w,edit,$key)] && [info exists ::mclb($w,row,$item)]} {
        multicolumnlistbox_editcell $w $item $key
    } else {
        multicolumnlistbox_inspect $w
    }
}

# The key of a tree view column given as "#0", "#1", ...
proc multicolumnlistbox_columnkey {w col} {
    return [lindex $::mclb($w,keys) [string range $col 1 end]]
}

# Makes a column editable in place: getcmd (with the line's rowid appended)
# returns the text to edit, setcmd (with the rowid and the new text) stores
# it or raises an error that is shown. A double-click on the cell, or F2 on
# the selected line, opens the editor; Enter stores, Escape cancels.
proc multicolumnlistbox_editable {w key getcmd setcmd} {
    set ::mclb($w,edit,$key) [list $getcmd $setcmd]
    bind $w <F2> [list multicolumnlistbox_editselected $w $key]
}

proc multicolumnlistbox_editselected {w key} {
    set item [lindex [$w selection] 0]
    if {$item ne "" && [info exists ::mclb($w,row,$item)]} {
        multicolumnlistbox_editcell $w $item $key
    }
}

proc multicolumnlistbox_editcell {w item key} {
    set rowid $::mclb($w,row,$item)
    lassign $::mclb($w,edit,$key) getcmd setcmd
    if {[catch {uplevel #0 $getcmd [list $rowid]} value]} {
        bell
        return
    }
    set col [expr {$key eq [lindex $::mclb($w,keys) 0] ? "#0" : $key}]
    set bbox [$w bbox $item $col]
    if {[llength $bbox] != 4} return
    lassign $bbox x y cw ch
    set e $w.editor
    catch {destroy $e}
    ttk::entry $e -style Edited.TEntry
    $e insert 0 $value
    $e selection range 0 end
    place $e -in $w -x $x -y $y -width $cw -height $ch
    focus $e
    bind $e <Return> [list multicolumnlistbox_storecell $w $rowid $setcmd]
    bind $e <KP_Enter> [list multicolumnlistbox_storecell $w $rowid $setcmd]
    bind $e <Escape> "[list destroy $e]; [list focus $w]; break"
    bind $e <FocusOut> [list after idle [list catch [list destroy $e]]]
}

proc multicolumnlistbox_storecell {w rowid setcmd} {
    set e $w.editor
    set value [$e get]
    destroy $e
    focus $w
    if {[catch {uplevel #0 $setcmd [list $rowid $value]} err]} {
        messagebox {Error} $err error ok
    }
}

proc multicolumnlistbox_inspect {w {type 0}} {
    set ptr [multicolumnlistbox_curselection $w]
    if {[string match ptr* $ptr]} {
        inspect_object $ptr $type
    }
}

# The line's menu: the inspectors its object has, and finding it in the tree.
proc multicolumnlistbox_popup {w x y X Y} {
    set item [$w identify item $x $y]
    if {![info exists ::mclb($w,row,$item)]} return
    $w selection set $item
    set ptr $::mclb($w,row,$item)
    set ::mclb($w,sel) $ptr
    object_popup_menu $w.popup $ptr $::mclb($w,menukinds) $X $Y
}

# A menu of what can be done with an object, at the screen position X Y:
# kinds "(default)", "object", "container", "graphical", "output" and "tree"
# (showing it in the object tree), each where the object allows it.
proc object_popup_menu {m ptr kinds X Y} {
    if {![string match ptr* $ptr] || [catch {cvx_supported_insp_types $ptr} types]} {
        bell
        return
    }
    catch {destroy $m}
    menu $m
    foreach kind $kinds {
        switch -- $kind {
            (default) {$m add command -label "Inspect" -command [list inspect_object $ptr 0]}
            object {
                if {"As Object" in $types} {
                    $m add command -label "Inspect As Object" -command [list inspect_object $ptr 1]
                }
            }
            container {
                if {![catch {cvx_haschildobjects $ptr} has] && $has} {
                    $m add command -label "Inspect Contents, All Levels" -command [list inspect_object $ptr 1 deep]
                }
            }
            graphical {
                if {"As Graphics" in $types} {
                    $m add command -label "Inspect As Graphics" -command [list inspect_object $ptr 2]
                }
            }
            output {
                if {"Module output" in $types} {
                    $m add command -label "Module Output" -command [list inspect_object $ptr 3]
                }
            }
            tree {
                $m add separator
                $m add command -label "Show in Object Tree" -command [list treemanager_reveal $ptr]
            }
        }
    }
    tk_popup $m $X $Y
}
