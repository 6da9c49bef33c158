#
# The object tree of the main window: the simulation's objects (the network
# with its modules, gates, parameters and messages, and the scheduled events)
# and the registered types, loaded as the user opens them and brought up to
# date by updateTreeManager after every refresh. Below it, the fields of the
# selected object.
#

# At most this many children are listed under one object.
set ::treemgr_maxchildren 500
# While the simulation runs, the tree is brought up to date at most this
# often (ms); large open modules take a while.
set ::treemgr_interval 200
set ::treemgr_lastsync 0

proc treemanager_create {w} {
    global rovuv
    ttk::frame $w -style Panel.TFrame -width 300
    ttk::panedwindow $w.pw -orient vertical
    ttk::frame $w.top -style Panel.TFrame
    ttk::label $w.top.title -text "Objects" -style Heading.TLabel -padding {8 4}
    ttk::treeview $w.top.tree -columns {class} -selectmode browse -yscrollcommand [list $w.top.sb set]
    $w.top.tree heading #0 -text "Name" -anchor w
    $w.top.tree heading class -text "Class" -anchor w
    $w.top.tree column #0 -width 170 -stretch 1
    $w.top.tree column class -width 118 -stretch 0
    $w.top.tree tag configure types -foreground $rovuv(muted)
    $w.top.tree tag configure more -foreground $rovuv(muted)
    ttk::scrollbar $w.top.sb -orient vertical -command [list $w.top.tree yview]
    grid $w.top.title - -sticky ew
    grid $w.top.tree $w.top.sb -sticky nsew
    grid rowconfigure $w.top 1 -weight 1
    grid columnconfigure $w.top 0 -weight 1

    ttk::frame $w.bottom -style Panel.TFrame
    text $w.bottom.text -height 7 -wrap word -font TkDefaultFont -background #f9fafb -borderwidth 0 \
        -padx 8 -pady 6 -cursor arrow -tabs {104}
    $w.bottom.text tag configure key -foreground $rovuv(muted)
    $w.bottom.text tag configure title -font RovuvBold
    ttk::frame $w.bottom.buttons -style Panel.TFrame -padding {6 2}
    ttk::button $w.bottom.buttons.inspect -text "Inspect" -command treemanager_inspect_selected -state disabled
    pack $w.bottom.buttons.inspect -side right
    pack $w.bottom.buttons -side bottom -fill x
    pack $w.bottom.text -fill both -expand 1

    $w.pw add $w.top -weight 3
    $w.pw add $w.bottom -weight 1
    pack $w.pw -fill both -expand 1

    bind $w.top.tree <<TreeviewOpen>> {treemanager_opened %W}
    bind $w.top.tree <<TreeviewSelect>> treemanager_show_selected
    bind $w.top.tree <Double-1> {treemanager_inspect_selected}
    bind $w.top.tree <Return> {treemanager_inspect_selected}
    bind $w.top.tree <Button-3> {treemanager_popup %W %x %y %X %Y}
    treemanager_reset
}

proc treemanager_tree {} {return .treepanel.top.tree}

proc toggle_tree {} {
    if {$::rovuv_showtree} {
        if {".treepanel" ni [.pw panes]} {.pw insert 0 .treepanel -weight 0}
    } else {
        if {".treepanel" in [.pw panes]} {.pw forget .treepanel}
    }
}

proc treemanager_reset {} {
    set t [treemanager_tree]
    $t delete [$t children {}]
    array unset ::treemgr_children
    set sim [cvx_object_simulation]
    $t insert {} end -id $sim -text "simulation" -values [list [cvx_getobjectclassname $sim]] -open 1 \
        -image [get_icon_for_object $sim]
    treemanager_fill $t $sim
    $t insert {} end -id types -text "registered types" -tags types
    foreach {label get} {
        "networks" cvx_object_networks
        "module types" cvx_object_moduletypes
        "channel types" cvx_object_channeltypes
        "functions" cvx_object_functions
        "classes" cvx_object_classes
    } {
        set ptr [$get]
        $t insert types end -id $ptr -text $label -values [list [cvx_getobjectclassname $ptr]] -tags types \
            -image [get_icon_for_object $ptr]
        treemanager_adddummy $t $ptr
    }
    treemanager_show_selected
}

# Puts a placeholder under an object that has children, so that it can be opened.
proc treemanager_adddummy {t ptr} {
    if {![catch {cvx_haschildobjects $ptr} has] && $has} {
        if {![$t exists dummy-$ptr]} {
            $t insert $ptr end -id dummy-$ptr -text "..."
        }
    }
}

proc treemanager_opened {t} {
    set item [$t focus]
    if {[$t exists dummy-$item]} {
        treemanager_fill $t $item
    }
}

# Brings the children of an item up to date with its object's children.
proc treemanager_fill {t item} {
    if {[catch {cvx_getchildobjects $item} children]} {
        # the object is gone
        catch {$t delete $item}
        return
    }
    if {[$t exists dummy-$item]} {$t delete dummy-$item}
    if {[$t exists more-$item]} {$t delete more-$item}
    # most refreshes find the same children as the last one
    if {[info exists ::treemgr_children($item)] && $::treemgr_children($item) eq $children && ![$t exists dummy-$item]} {
        return
    }
    set ::treemgr_children($item) $children
    set total [llength $children]
    if {$total > $::treemgr_maxchildren} {
        set children [lrange $children 0 [expr {$::treemgr_maxchildren - 1}]]
    }
    set keep [dict create]
    foreach c $children {dict set keep $c 1}
    foreach old [$t children $item] {
        if {![dict exists $keep $old]} {$t delete $old}
    }
    set i 0
    foreach c $children {
        if {[$t exists $c]} {
            if {[$t parent $c] ne $item || [$t index $c] != $i} {
                $t move $c $item $i
            }
        } else {
            $t insert $item $i -id $c -text [cvx_getobjectfullname $c] -values [list [cvx_getobjectclassname $c]] \
                -image [get_icon_for_object $c]
            unset -nocomplain ::treemgr_children($c)
            treemanager_adddummy $t $c
            # a new network opens and is selected, so that its parts show at once
            if {$item eq [cvx_object_simulation] && $c eq [cvx_object_systemmodule]} {
                $t item $c -open 1
                treemanager_fill $t $c
                if {[$t selection] eq ""} {$t selection set $c}
            }
        }
        incr i
    }
    if {$total > [llength $children]} {
        $t insert $item end -id more-$item -text "([expr {$total - [llength $children]}] more)" -tags more
    }
}

# Brings every open part of the tree up to date.
proc updateTreeManager {} {
    set t [treemanager_tree]
    if {![winfo exists $t] || ".treepanel" ni [.pw panes]} return
    set now [clock milliseconds]
    if {$now - $::treemgr_lastsync < $::treemgr_interval && [cvx_getsimulationstate] eq "SIM_RUNNING"} return
    set ::treemgr_lastsync $now
    treemanager_sync $t [cvx_object_simulation]
    foreach list [$t children types] {
        if {[$t item $list -open]} {treemanager_sync $t $list}
    }
    treemanager_show_selected
}

proc treemanager_sync {t item} {
    if {![$t exists $item]} return
    treemanager_fill $t $item
    if {![$t exists $item]} return
    foreach c [$t children $item] {
        if {[string match ptr* $c]} {
            if {[$t item $c -open]} {
                treemanager_sync $t $c
            } elseif {![$t exists dummy-$c] && [llength [$t children $c]] == 0} {
                treemanager_adddummy $t $c
            }
        }
    }
}

proc treemanager_selected {} {
    set sel [[treemanager_tree] selection]
    if {[string match ptr* $sel]} {return $sel}
    return ""
}

# The fields of the selected object, below the tree; rewritten only when
# they changed (this runs after every refresh).
proc treemanager_show_selected {} {
    set txt .treepanel.bottom.text
    if {![winfo exists $txt]} return
    set ptr [treemanager_selected]
    set inspectable 0
    set content {}
    if {$ptr eq ""} {
        lappend content "Select an object to see its fields." key
    } elseif {[catch {
        lappend content "[cvx_getobjectfullname $ptr]\n" title
        lappend content "Class\t" key "[cvx_getobjectclassname $ptr]\n" {}
        lappend content "Full path\t" key "[cvx_getobjectfullpath $ptr]\n" {}
        set id [cvx_getobjectid $ptr]
        if {$id ne ""} {lappend content "Id\t" key "$id\n" {}}
        set info [cvx_getobjectinfostring $ptr]
        if {$info ne ""} {lappend content "Info\t" key "$info\n" {}}
        foreach {field label} {kind Kind length Length displayString "Display string"} {
            if {![catch {cvx_getobjectfield $ptr $field} v] && $v ne ""} {
                lappend content "$label\t" key "$v\n" {}
            }
        }
        set details [cvx_getobjectfield $ptr detailedInfo]
        if {$details ne ""} {lappend content "\n$details\n" {}}
        set inspectable [expr {[cvx_supported_insp_types $ptr] ne ""}]
    }]} {
        set content [list "The object no longer exists." key]
    }
    if {![info exists ::treemgr_shown] || $::treemgr_shown ne $content} {
        set ::treemgr_shown $content
        $txt configure -state normal
        $txt delete 1.0 end
        $txt insert end {*}$content
        $txt configure -state disabled
    }
    .treepanel.bottom.buttons.inspect state [expr {$inspectable ? "!disabled" : "disabled"}]
}

proc treemanager_popup {t x y X Y} {
    set item [$t identify item $x $y]
    if {![string match ptr* $item]} return
    $t selection set $item
    $t focus $item
    object_popup_menu $t.popup $item {(default) object container graphical output} $X $Y
}

proc treemanager_inspect_selected {} {
    set ptr [treemanager_selected]
    if {$ptr ne "" && ![catch {cvx_supported_insp_types $ptr} types] && $types ne ""} {
        cvx_inspect $ptr 0
    }
}

# Opens the tree down to an object and selects it.
proc treemanager_reveal {ptr} {
    set ::rovuv_showtree 1
    toggle_tree
    set t [treemanager_tree]
    if {![$t exists $ptr]} {
        if {[catch {cvx_getobjectfullpath $ptr} path]} return
        foreach root [concat [list [cvx_object_simulation]] [$t children types]] {
            if {[treemanager_search $t $root $ptr $path 0]} break
        }
    }
    if {[$t exists $ptr]} {
        set p [$t parent $ptr]
        while {$p ne ""} {
            $t item $p -open 1
            set p [$t parent $p]
        }
        $t selection set $ptr
        $t focus $ptr
        $t see $ptr
    }
}

# Looks for ptr below item, opening only children whose path leads to it.
proc treemanager_search {t item ptr path depth} {
    if {$depth > 30} {return 0}
    treemanager_fill $t $item
    if {[$t exists $ptr]} {return 1}
    foreach c [$t children $item] {
        if {![string match ptr* $c]} continue
        if {[catch {cvx_getobjectfullpath $c} cpath]} continue
        if {[string first "$cpath." $path] == 0 || [cvx_getobjectbaseclass $c] eq "cMessageHeap"} {
            $t item $c -open 1
            if {[treemanager_search $t $c $ptr $path [expr {$depth + 1}]]} {return 1}
        }
    }
    return 0
}
