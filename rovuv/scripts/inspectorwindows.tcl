#
# The windows of the textual inspectors of objects: any object, containers,
# messages, parameters, watches and statistics. The application creates
# them through these procedures (window name, geometry) and then writes the
# widgets named below; Enter in an entry writes the window's edits back.
#

#---- any object
#   .nb.info.name.e .nb.info.fullpath.e .nb.info.class.e .nb.info.info.e
#   .nb.info.details.e (labels); .nb.fields.txt (the fields, if described)

proc create_objinspector {w geom} {
    inspector_createtoplevel $w $geom 560x420
    inspector_toolseparator $w s1
    inspector_toolbutton $w refresh rebuild "Show the object as it is now (F5)" [list inspector_refresh $w]
    ttk::notebook $w.nb
    set f [inspector_form $w.nb.info]
    inspector_row $f name "Name" label
    inspector_row $f fullpath "Full path" label
    inspector_row $f class "Class" label
    inspector_row $f info "Info" label
    inspector_row $f details "Details" label
    foreach r {name fullpath class info details} {
        $f.$r.e configure -wraplength 420
    }
    inspector_form_align $f
    $w.nb add $w.nb.info -text "General"
    if {[cvx_hasdescriptor $w]} {
        inspector_fieldspanel $w.nb.fields
        $w.nb add $w.nb.fields -text "Fields"
    }
    pack $w.nb -fill both -expand 1 -padx 6 -pady 6
}

# A structure panel: the fields of an object as text at <f>.txt.
proc inspector_fieldspanel {f} {
    global rovuv
    ttk::frame $f
    text $f.txt -wrap none -font TkFixedFont -background $rovuv(panel) -foreground $rovuv(text) \
        -borderwidth 0 -padx 10 -pady 8 -height 12 -width 60 -cursor arrow \
        -yscrollcommand [list $f.sb set] -xscrollcommand [list $f.hsb set]
    ttk::scrollbar $f.sb -orient vertical -command [list $f.txt yview]
    ttk::scrollbar $f.hsb -orient horizontal -command [list $f.txt xview]
    $f.txt tag configure field -spacing1 1 -spacing3 1
    readonly_text $f.txt
    grid $f.txt $f.sb -sticky nsew
    grid $f.hsb -sticky ew
    grid columnconfigure $f 0 -weight 1
    grid rowconfigure $f 0 -weight 1
    return $f
}

#---- containers
#   .main.list (the objects), .label ("%d objects")
# The extra words name what the menu of a line offers.

proc create_containerinspector {w geom args} {
    inspector_createtoplevel $w $geom 640x440
    inspector_toolseparator $w s1
    set ::inspector_var($w,deep) 0
    ttk::checkbutton $w.toolbar.deep -text "All levels" -variable ::inspector_var($w,deep) \
        -style Toolbutton -command [list containerinspector_toggledeep $w]
    tooltip $w.toolbar.deep "List every object below this one (by full path), not only its children"
    pack $w.toolbar.deep -side left -padx 2
    ttk::label $w.toolbar.hint -style Hint.TLabel -text "Double-click a line to inspect it; click a heading to sort."
    pack $w.toolbar.hint -side right -padx 6
    ttk::frame $w.main
    multicolumnlistbox $w.main.list {name Name 220 class Class 140 info Info 260} 14
    set ::mclb($w.main.list,menukinds) [concat $args tree]
    ttk::label $w.label -style Count.TLabel -anchor w
    pack $w.label -side bottom -fill x
    pack $w.main -side top -fill both -expand 1 -padx 6 -pady {6 0}
    focus $w.main.list
}

# Whether the window lists all levels (told by the application after creation).
proc containerinspector_setdeep {w deep} {
    set ::inspector_var($w,deep) $deep
    if {$deep} {
        $w.main.list heading #0 -text "Full path"
        $w.main.list column #0 -width 360
        set ::mclb($w.main.list,title,name) "Full path"
    }
}

# Lists the other way: the window is opened again with the other choice, where it was.
proc containerinspector_toggledeep {w} {
    set ptr [inspector_object $w]
    set deep $::inspector_var($w,deep)
    set geom [wm geometry $w]
    inspector_close $w
    if {![catch {cvx_inspect $ptr 1 [expr {$deep ? "deep" : "children"}]} new] && $new ne ""} {
        wm geometry $new $geom
    }
}

#---- messages
#   .nb.info: name kind length prio error (entries), lengthb (label), encapmsg (link)
#   .nb.send: tstamp (entry), created sent arrived (labels), owner src dest (links)
#   .nb.params (list), .nb.fields.txt, .nb.controlinfo.txt

proc create_messageinspector {w geom} {
    inspector_createtoplevel $w $geom 600x460
    inspector_toolseparator $w s1
    inspector_toolbutton $w apply "" "Write the changed fields into the message (Enter)" [list inspector_writeback $w] "Apply"
    inspector_toolbutton $w refresh rebuild "Show the message as it is now, dropping changes (F5)" [list inspector_refresh $w]
    ttk::notebook $w.nb

    set f [inspector_form $w.nb.info]
    inspector_row $f name "Name" entry
    inspector_row $f kind "Kind" entry
    inspector_row $f length "Length" entry "bits"
    inspector_row $f lengthb "Length in bytes" label
    inspector_row $f prio "Priority" entry "smaller goes first"
    inspector_row $f error "Bit error" check "the message has bit errors"
    inspector_row $f encapmsg "Encapsulated" link
    inspector_form_align $f
    $w.nb add $f -text "General"

    set f [inspector_form $w.nb.send]
    inspector_row $f created "Created" label
    inspector_row $f sent "Sent" label
    inspector_row $f arrived "Arrives" label
    inspector_row $f tstamp "Time stamp" entry "s"
    inspector_row $f owner "Owner" link
    inspector_row $f src "Sender" link
    inspector_row $f dest "Destination" link
    inspector_form_align $f
    $w.nb add $f -text "Sending"

    inspector_listpage $w.nb.params
    $w.nb add $w.nb.params -text "Parameters"
    if {[cvx_hasdescriptor $w]} {
        inspector_fieldspanel $w.nb.fields
        $w.nb add $w.nb.fields -text "Fields"
    }
    inspector_fieldspanel $w.nb.controlinfo
    $w.nb add $w.nb.controlinfo -text "Control Info"
    pack $w.nb -fill both -expand 1 -padx 6 -pady 6
}

#---- watches
#   .main.name.l (class and name), .main.name.e (value)

proc create_watchinspector {w geom} {
    inspector_createtoplevel $w $geom 460x150
    inspector_toolseparator $w s1
    inspector_toolbutton $w apply "" "Assign the value to the variable (Enter)" [list inspector_writeback $w] "Apply"
    inspector_toolbutton $w refresh rebuild "Show the value as it is now (F5)" [list inspector_refresh $w]
    set f [inspector_form $w.main]
    inspector_row $f name "" entry
    $f.name.l configure -style TLabel -font TkFixedFont
    $f.name.e configure -width 32
    ttk::label $f.hint -style Hint.TLabel -text "Type a new value and press Enter to assign it."
    grid $f.hint -sticky w -pady {8 0}
    pack $f -fill both -expand 1
    focus $f.name.e
}

#---- parameters
#   .main.value.e .main.newtype.e .main.prompt.e .main.input.e (entries),
#   .main.type.e (label), .main.indirection (link)

set ::parinspector_types {
    "? detect from the value" "B boolean" "L long int" "D double" "S string" "F function" "M XML element"
}

proc create_parinspector {w geom} {
    inspector_createtoplevel $w $geom 520x300
    inspector_toolseparator $w s1
    inspector_toolbutton $w apply "" "Write the value into the parameter (Enter)" [list inspector_writeback $w] "Apply"
    inspector_toolbutton $w refresh rebuild "Show the parameter as it is now, dropping changes (F5)" [list inspector_refresh $w]
    set f [inspector_form $w.main]
    inspector_row $f value "Value" entry
    $f.value.e configure -width 36
    inspector_row $f type "Type" label
    inspector_row $f newtype "Set as type" combo "" $::parinspector_types
    inspector_row $f prompt "Prompt" entry
    inspector_row $f input "Input" check "ask the user for the value when it is read"
    inspector_row $f indirection "Redirected to" link
    inspector_form_align $f
    ttk::label $f.hint -style Hint.TLabel -wraplength 440 -justify left \
        -text "Press Enter to write a value back. Strings are written in double quotes; a value that does not parse leaves the parameter as it was."
    grid $f.hint -sticky w -pady {10 0}
    pack $f -fill both -expand 1
    focus $f.value.e
    $f.value.e selection range 0 end
}

#---- statistics
#   .main.count.e .main.mean.e .main.stddev.e .main.min.e .main.max.e (labels),
#   .cells.text (the cells of a density estimator)

proc create_statisticinspector {w geom} {
    inspector_createtoplevel $w $geom 420x240
    inspector_toolseparator $w s1
    inspector_toolbutton $w refresh rebuild "Show the statistic as it is now (F5)" [list inspector_refresh $w]
    set f [inspector_form $w.main]
    foreach {name label} {count "Count" mean "Mean" stddev "Std. deviation" min "Minimum" max "Maximum"} {
        inspector_row $f $name $label label
        $f.$name.e configure -font TkFixedFont
    }
    inspector_form_align $f
    pack $f -side top -fill x
}

proc statisticinspector_addcells {w} {
    global rovuv
    set c [ttk::frame $w.cells -padding {6 0 6 6}]
    ttk::label $c.title -text "Cells" -style Heading.TLabel
    text $c.text -wrap none -font TkFixedFont -background $rovuv(panel) -borderwidth 0 -padx 8 -pady 6 \
        -height 12 -width 60 -yscrollcommand [list $c.sb set] -cursor arrow -state disabled
    ttk::scrollbar $c.sb -orient vertical -command [list $c.text yview]
    $c.text tag configure bar -background #c4b5fd
    $c.text tag configure head -foreground $rovuv(muted)
    grid $c.title - -sticky w
    grid $c.text $c.sb -sticky nsew
    grid columnconfigure $c 0 -weight 1
    grid rowconfigure $c 1 -weight 1
    pack $c -side top -fill both -expand 1
    if {[info exists ::inspector_var($w,autosize)]} {
        wm geometry $w 560x480
    }
}

# The cells as text; the runs of block characters become bars.
proc statisticinspector_setcells {w text} {
    set t $w.cells.text
    if {![winfo exists $t]} return
    $t configure -state normal
    $t delete 1.0 end
    $t insert end $text
    $t tag add head 1.0 "1.0 lineend"
    set lengths {}
    foreach i [$t search -all -regexp -count lengths -- "\u2588+" 1.0 end] n $lengths {
        $t replace $i "$i + $n chars" [string repeat " " $n] bar
    }
    $t configure -state disabled
}
