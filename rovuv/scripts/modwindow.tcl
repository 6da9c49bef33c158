#
# The graphical module window: the inside of a compound module on a canvas.
# The application decides what is drawn where (positions, display strings,
# which messages); the procedures here draw it.
#
# Canvas <w>.c, items tagged by what they show:
#   dx               everything redrawn with the submodules (deleted as a whole)
#   submod <ref>     the pictures of a submodule (its reference as a tag)
#   encl             the frame of the enclosing module
#   conn <gateref> from:<ref> to:<ref>   a connection line, tagged with its source gate
#   msg, msgname     messages on their way and their labels
#   nexteventmarker  the frame around the module of the next event
#   bubble           speech bubbles
#
# Display-string tags understood for submodules:
#   p=x,y,layout,...   position (the application places the module)
#   b=w,h,shape,fill,outline,width   box (shape rect or oval)
#   i=image,colour,percent           icon, optionally tinted
#   i2=image           small status icon at the top right corner
#   r=radius,fill,outline,width      a range circle around the module
#   t=text,position,colour           text above (t), left (l) or right (r)
#   q=queuename        the length of that queue of the module is shown
#   tt=text            tooltip
# for the enclosing module (background display string):
#   b=w,h,shape,fill,outline,width   the frame (its size: the layout area)
#   bgi=image          an image in the frame's top left corner
# for connections (display string of the source gate):
#   o=colour,width     line
#   m=mode,srcx,srcy,destx,desty     how the arrow attaches (a,m,n,e,w,s)
#   t=text,position,colour           label at the line's middle
# An argument "$name" takes the value of the module's parameter name (or of
# its parent's).
#

# The look of the module windows.
array set ::modwin {
    canvasbg     #e8ebf0
    framefill    #fbfcfd
    frameoutline #94a3b8
    boxfill      #bcd3f2
    boxoutline   #1e3a5f
    conncolor    #475569
    namefg       #1f2937
    textfg       #1e40af
    markercolor  #dc2626
    bubblefill   #fffbe6
    bubbleline   #a16207
    qlenfg       #7c2d12
}

#---- icons

# Every PNG below the directories of the bitmap path becomes a photo image
# named by its path there without ".png" ("device/server_l"); where two
# directories have the same name, the first in the path wins. Loaded once,
# when the first graphical window opens.
proc modwin_load_icons {} {
    if {[info exists ::modwin_icons_loaded]} return
    set ::modwin_icons_loaded 1
    foreach dir [split $::CORVEX_BITMAP_PATH ";"] {
        if {$dir eq "" || ![file isdirectory $dir]} continue
        set files [concat [glob -nocomplain -types f -directory $dir *.png] \
                          [glob -nocomplain -types f -directory $dir */*.png] \
                          [glob -nocomplain -types f -directory $dir */*/*.png]]
        foreach file [lsort $files] {
            set name [file rootname [string range $file [string length $dir]+1 end]]
            if {[info exists ::modwin_iconfile($name)]} continue
            if {![catch {image create photo $name -file $file}]} {
                set ::modwin_iconfile($name) $file
            }
        }
    }
    # a placeholder of its own when none was installed
    if {![info exists ::modwin_iconfile(placeholder)]} {
        image create photo placeholder -width 32 -height 32
        placeholder put #fde68a -to 0 0 32 32
        placeholder put #b45309 -to 0 0 32 2
        placeholder put #b45309 -to 0 30 32 32
        placeholder put #b45309 -to 0 0 2 32
        placeholder put #b45309 -to 30 0 32 32
        placeholder put #b45309 -to 14 7 18 20
        placeholder put #b45309 -to 14 23 18 27
    }
}

# The image to draw for a name: the icon, tinted when a colour is given
# (a tinted copy is made once per icon, colour and weight), or the
# placeholder for a name that is no image.
proc modwin_icon {name {color ""} {weight ""}} {
    if {$name eq "" || [catch {image type $name}]} {
        return placeholder
    }
    if {![info exists ::modwin_flat($name)]} {
        set ::modwin_flat($name) 1
        modwin_flatten $name
    }
    if {$color eq ""} {
        return $name
    }
    if {$weight eq ""} {set weight 30}
    if {[string index $color 0] eq "@"} {
        if {[catch {cvx_hsb_to_rgb $color} color]} {return $name}
    }
    set tinted "$name:$color:$weight"
    if {[catch {image type $tinted}]} {
        image create photo $tinted
        $tinted copy $name
        if {[catch {cvx_colorizeimage $tinted $color $weight}]} {
            image delete $tinted
            return $name
        }
    }
    return $tinted
}

# Blends the half-transparent edge pixels of an icon onto the background of
# the module frames, once. Tk draws a photo whose pixels are either opaque
# or transparent with a mask, but one with partial transparency by reading
# back the screen and blending every pixel at every redraw: for a window of
# a thousand icons the difference between 5 and 25 ms a redraw.
proc modwin_flatten {name} {
    if {[catch {image type $name} type] || $type ne "photo"} return
    set w [image width $name]
    set h [image height $name]
    set flat [image create photo -width $w -height $h]
    $flat put $::modwin(framefill) -to 0 0 $w $h
    $flat copy $name -compositingrule overlay
    for {set y 0} {$y < $h} {incr y} {
        for {set x 0} {$x < $w} {incr x} {
            if {[$name transparency get $x $y]} {
                $flat transparency set $x $y 1
            }
        }
    }
    $name copy $flat -compositingrule set
    image delete $flat
}

#---- the window

# Creates the window of a module's inside and draws it.
proc create_graphicalmodwindow {w geom} {
    global modwin
    modwin_load_icons
    inspector_createtoplevel $w $geom
    set t $w.toolbar
    ttk::separator $t.s1 -orient vertical
    ttk::button $t.relayout -text "Re-layout" -style Tool.TButton -command [list modwin_relayout $w]
    ttk::button $t.step -text "Step in module" -style Tool.TButton -command [list modwin_run_in_module $w normal]
    ttk::button $t.zoomin -text "+" -width 2 -style Tool.TButton -command [list modwin_zoom $w 1.25]
    ttk::button $t.zoomout -text "\u2212" -width 2 -style Tool.TButton -command [list modwin_zoom $w 0.8]
    pack $t.s1 -side left -fill y -padx 4 -pady 2
    pack $t.relayout $t.step -side left
    pack $t.zoomout $t.zoomin -side right
    tooltip $t.relayout "Lay out the submodules again (a new arrangement)"
    tooltip $t.step "Run until the next event inside this module"
    tooltip $t.zoomin "Zoom in"
    tooltip $t.zoomout "Zoom out"

    canvas $w.c -background $modwin(canvasbg) -highlightthickness 0 -borderwidth 0 \
        -xscrollcommand [list $w.hsb set] -yscrollcommand [list $w.vsb set] -width 600 -height 420
    ttk::scrollbar $w.hsb -orient horizontal -command [list $w.c xview]
    ttk::scrollbar $w.vsb -orient vertical -command [list $w.c yview]
    pack $w.hsb -side bottom -fill x
    pack $w.vsb -side right -fill y
    pack $w.c -side left -fill both -expand 1
    set ::modwin_zoom($w.c) 1.0
    set ::modwin_fitted($w.c) [expr {$geom ne ""}]

    set c $w.c
    $c bind submod <Double-1> [list modwin_submod_dblclick $c]
    $c bind submod <3> [list modwin_submod_popup $c %X %Y]
    $c bind msg <Double-1> [list modwin_msg_dblclick $c]
    $c bind msgname <Double-1> [list modwin_msg_dblclick $c]
    $c bind conn <Double-1> [list modwin_conn_dblclick $c]
    $c bind submod <Enter> [list modwin_tooltip_enter $c %X %Y]
    $c bind submod <Leave> tooltip_hide
    bind $c <MouseWheel> {%W yview scroll [expr {-%D/120}] units}
    bind $c <4> {%W yview scroll -2 units}
    bind $c <5> {%W yview scroll 2 units}
    bind $c <Shift-4> {%W xview scroll -2 units}
    bind $c <Shift-5> {%W xview scroll 2 units}
    bind $c <Destroy> [list modwin_forget $c]

    # The first picture once the window is made: a question before drawing
    # a huge module must not come while the window is still being opened.
    after idle [list modwin_first_drawing $w]
}

proc modwin_first_drawing {w} {
    if {![winfo exists $w]} return
    if {[catch {cvx_inspectorcommand $w relayout} err] && $err ne ""} {
        messagebox {Error} "Cannot draw the module: $err" error ok
    }
}

proc modwin_forget {c} {
    array unset ::modwin_rect $c,*
    array unset ::modwin_q $c,*
    array unset ::modwin_tip $c,*
    foreach a {modwin_connitem modwin_pair modwin_shifted modwin_labelsat} {
        array unset ::$a $c,*
    }
    unset -nocomplain ::modwin_zoom($c) ::modwin_fitted($c) ::modwin_encl($c) ::modwin_connbase($c)
}

# The window of a canvas.
proc modwin_window {c} {
    string range $c 0 end-2
}

proc modwin_relayout {w} {
    if {[catch {cvx_inspectorcommand $w relayout} err] && $err ne ""} {
        messagebox {Error} $err error ok
    }
}

proc modwin_run_in_module {w mode} {
    if {[is_running]} return
    if {![check_runnable]} return
    set_running_display $mode
    if {[catch {cvx_onestepinmodule $w $mode} err]} {log_warning $err}
    set_running_display ""
    run_pending
}

proc modwin_zoom {w factor} {
    set c $w.c
    set z [expr {$::modwin_zoom($c) * $factor}]
    if {$z < 0.2 || $z > 5} return
    set ::modwin_zoom($c) $z
    # positions and boxes grow, icons and text keep their size
    $c scale all 0 0 $factor $factor
    foreach key [array names ::modwin_rect $c,*] {
        set mod [lindex [split $key ,] end]
        set bb [$c bbox "$mod&&(box||icon||frame)"]
        if {$bb ne ""} {
            set ::modwin_rect($key) $bb
        } else {
            set scaled {}
            foreach v $::modwin_rect($key) {lappend scaled [expr {$v * $factor}]}
            set ::modwin_rect($key) $scaled
        }
    }
    modwin_set_scrollregion $c
}

# The object references among an item's tags.
proc modwin_item_refs {c item} {
    lsearch -all -inline -glob [$c gettags $item] ptr*
}

proc modwin_submod_dblclick {c} {
    set mod [lindex [modwin_item_refs $c current] 0]
    if {$mod ne ""} {inspect_object $mod}
}

proc modwin_msg_dblclick {c} {
    set msg [lindex [modwin_item_refs $c current] 0]
    if {$msg ne ""} {inspect_object $msg}
}

proc modwin_conn_dblclick {c} {
    set gate [lindex [modwin_item_refs $c current] 0]
    if {$gate ne ""} {inspect_object $gate}
}

proc modwin_submod_popup {c x y} {
    set mod [lindex [modwin_item_refs $c current] 0]
    if {$mod eq ""} return
    set m $c.popup
    catch {destroy $m}
    menu $m -tearoff 0
    set name [cvx_getobjectfullname $mod]
    # the entries of the other object menus, then what this window adds
    set types [cvx_supported_insp_types $mod]
    $m add command -label "Inspect '$name'" -command [list inspect_object $mod 0]
    foreach {type label kind} {"As Object" "Inspect As Object" 1 "As Graphics" "Inspect As Graphics" 2
                               "Module output" "Module Output" 3} {
        if {$type in $types} {
            $m add command -label $label -command [list inspect_object $mod $kind]
        }
    }
    $m add separator
    $m add command -label "Run Until Next Event in '$name'" -command [list modwin_run_in_module .$mod-0 normal]
    $m add separator
    $m add command -label "Show in Object Tree" -command [list treemanager_reveal $mod]
    tk_popup $m $x $y
}

proc modwin_tooltip_enter {c x y} {
    set mod [lindex [modwin_item_refs $c current] 0]
    if {$mod eq "" || ![info exists ::modwin_tip($c,$mod)]} return
    tooltip_schedule $c $::modwin_tip($c,$mod)
}

proc modwin_set_scrollregion {c} {
    set bb [$c bbox all]
    if {$bb eq ""} return
    lassign $bb x1 y1 x2 y2
    $c configure -scrollregion [list [expr {$x1 - 20}] [expr {$y1 - 20}] [expr {$x2 + 20}] [expr {$y2 + 20}]]
    # a new window takes the size of its picture, within reason
    if {!$::modwin_fitted($c)} {
        set ::modwin_fitted($c) 1
        set width [expr {min(max($x2 - $x1 + 40, 480), 1100)}]
        set height [expr {min(max($y2 - $y1 + 40, 360), 760)}]
        $c configure -width $width -height $height
    }
}

#---- display strings

# Parses a display string into the array named arr (tag -> argument list).
proc modwin_parse {dispstr arrname} {
    upvar $arrname ds
    array unset ds
    if {$dispstr ne ""} {
        catch {cvx_displaystring $dispstr parse ds}
    }
}

# Argument i of a tag, with "$name" looked up among the module's (and its
# parent's) parameters; the default when it is missing or empty.
proc modwin_arg {c mod arrname tag i {default ""}} {
    upvar $arrname ds
    if {![info exists ds($tag)]} {return $default}
    set v [lindex $ds($tag) $i]
    if {$v eq ""} {return $default}
    if {[string index $v 0] eq "\$"} {
        if {[catch {cvx_inspectorcommand [modwin_window $c] dispstrpar $mod [string range $v 1 end] 1} v]} {
            return $default
        }
    }
    return $v
}

proc modwin_color {color default} {
    if {$color eq ""} {return $default}
    if {$color eq "-"} {return ""}
    if {[string index $color 0] eq "@"} {
        if {[catch {cvx_hsb_to_rgb $color} rgb]} {return $default}
        return $rgb
    }
    if {[catch {winfo rgb . $color}]} {return $default}
    return $color
}

proc modwin_int {v default} {
    if {[string is double -strict $v]} {return [expr {int($v)}]}
    return $default
}

#---- submodules and the enclosing module

# Draws a submodule centred at x y as its display string says.
proc draw_submod {c mod x y name dispstr} {
    global modwin
    modwin_parse $dispstr ds
    set z $::modwin_zoom($c)
    set x [expr {$x * $z}]
    set y [expr {$y * $z}]
    set tags [list dx submod $mod]

    # the same sizes the application placed the module with
    set hasbox [expr {[info exists ds(b)] || ![info exists ds(i)]}]
    set bw 0; set bh 0
    if {$hasbox} {
        set bw [modwin_int [modwin_arg $c $mod ds b 0 40] 40]
        set bh [modwin_int [modwin_arg $c $mod ds b 1 24] 24]
    }
    set img ""
    set iw 0; set ih 0
    if {[info exists ds(i)]} {
        set img [modwin_icon [modwin_arg $c $mod ds i 0] [modwin_arg $c $mod ds i 1] [modwin_arg $c $mod ds i 2]]
        set iw [image width $img]
        set ih [image height $img]
        if {$img eq "placeholder"} {set iw 32; set ih 32}
    }
    # boxes follow the zoom, icons keep their size
    set sx [expr {max($bw * $z, $iw) / 2.0}]
    set sy [expr {max($bh * $z, $ih) / 2.0}]
    set x1 [expr {$x - $sx}]; set y1 [expr {$y - $sy}]
    set x2 [expr {$x + $sx}]; set y2 [expr {$y + $sy}]
    set ::modwin_rect($c,$mod) [list $x1 $y1 $x2 $y2]

    if {[info exists ds(r)]} {
        set r [expr {[modwin_int [modwin_arg $c $mod ds r 0 0] 0] * $z}]
        if {$r > 0} {
            set fill [modwin_color [modwin_arg $c $mod ds r 1] ""]
            set outline [modwin_color [modwin_arg $c $mod ds r 2] black]
            set width [modwin_int [modwin_arg $c $mod ds r 3 1] 1]
            $c create oval [expr {$x - $r}] [expr {$y - $r}] [expr {$x + $r}] [expr {$y + $r}] \
                -fill $fill -outline $outline -width $width -tags [concat $tags range]
        }
    }
    if {$hasbox} {
        set shape [modwin_arg $c $mod ds b 2 rect]
        set fill [modwin_color [modwin_arg $c $mod ds b 3] $modwin(boxfill)]
        set outline [modwin_color [modwin_arg $c $mod ds b 4] $modwin(boxoutline)]
        set width [modwin_int [modwin_arg $c $mod ds b 5 2] 2]
        set bx [expr {$bw * $z / 2.0}]
        set by [expr {$bh * $z / 2.0}]
        set kind [expr {$shape eq "oval" ? "oval" : "rectangle"}]
        $c create $kind [expr {$x - $bx}] [expr {$y - $by}] [expr {$x + $bx}] [expr {$y + $by}] \
            -fill $fill -outline $outline -width $width -tags [concat $tags box]
    }
    if {$img ne ""} {
        $c create image $x $y -image $img -anchor center -tags [concat $tags icon]
    }
    if {[info exists ds(i2)]} {
        set img2 [modwin_icon [modwin_arg $c $mod ds i2 0] [modwin_arg $c $mod ds i2 1] [modwin_arg $c $mod ds i2 2]]
        $c create image $x2 $y1 -image $img2 -anchor center -tags [concat $tags icon2]
    }

    # the name on a patch of the background, so that lines passing under it do not cross it out
    set label [$c create text $x [expr {$y2 + 2}] -text $name -anchor n -fill $modwin(namefg) -font RovuvSmall \
                   -tags [concat $tags name]]
    lassign [$c bbox $label] lx1 ly1 lx2 ly2
    $c lower [$c create rectangle [expr {$lx1 + 1}] [expr {$ly1 + 2}] [expr {$lx2 - 1}] [expr {$ly2 - 1}] \
                  -fill $modwin(framefill) -outline "" -tags [concat $tags namebg]] $label

    if {[info exists ds(t)]} {
        set text [modwin_arg $c $mod ds t 0]
        set pos [modwin_arg $c $mod ds t 1 t]
        set color [modwin_color [modwin_arg $c $mod ds t 2] $modwin(textfg)]
        switch -- $pos {
            l {set tx [expr {$x1 - 3}]; set ty $y; set anchor e; set justify right}
            r {set tx [expr {$x2 + 3}]; set ty $y; set anchor w; set justify left}
            default {set tx $x; set ty [expr {$y1 - 2}]; set anchor s; set justify center}
        }
        $c create text $tx $ty -text $text -anchor $anchor -justify $justify -fill $color -font RovuvSmall \
            -tags [concat $tags text]
    }
    if {[info exists ds(q)] && [set q [modwin_arg $c $mod ds q 0]] ne ""} {
        set ::modwin_q($c,$mod) [list $q [$c create text [expr {$x2 + 2}] [expr {$y1 - 1}] -text "" -anchor sw \
                                              -fill $modwin(qlenfg) -font RovuvSmall -tags [concat $tags qlen]]]
    } else {
        unset -nocomplain ::modwin_q($c,$mod)
    }
    if {[info exists ds(tt)]} {
        set ::modwin_tip($c,$mod) [modwin_arg $c $mod ds tt 0]
    } else {
        unset -nocomplain ::modwin_tip($c,$mod)
    }
}

# Draws the frame of the module whose inside the window shows, around its
# submodules (or of the size its display string gives), and its name.
proc draw_enclosingmod {c mod fullpath dispstr} {
    global modwin
    # the connections drawn after it start afresh
    foreach a {modwin_connitem modwin_pair modwin_shifted modwin_labelsat} {
        array unset ::$a $c,*
    }
    set ::modwin_encl($c) $mod
    modwin_parse $dispstr ds
    set z $::modwin_zoom($c)
    set tags [list dx encl $mod]
    set bb [$c bbox submod]
    if {[info exists ds(b)]} {
        set w [expr {[modwin_int [modwin_arg $c $mod ds b 0 740] 740] * $z}]
        set h [expr {[modwin_int [modwin_arg $c $mod ds b 1 500] 500] * $z}]
        set rect [list 0 0 $w $h]
        if {$bb ne ""} {
            lassign $bb bx1 by1 bx2 by2
            set rect [list [expr {min(0, $bx1 - 16)}] [expr {min(0, $by1 - 16)}] \
                          [expr {max($w, $bx2 + 16)}] [expr {max($h, $by2 + 16)}]]
        }
    } elseif {$bb ne ""} {
        lassign $bb bx1 by1 bx2 by2
        set rect [list [expr {$bx1 - 36 * $z}] [expr {$by1 - 30 * $z}] [expr {$bx2 + 36 * $z}] [expr {$by2 + 24 * $z}]]
    } else {
        set rect [list 0 0 [expr {300 * $z}] [expr {200 * $z}]]
    }
    set ::modwin_rect($c,$mod) $rect
    set shape [modwin_arg $c $mod ds b 2 rect]
    set fill [modwin_color [modwin_arg $c $mod ds b 3] $modwin(framefill)]
    set outline [modwin_color [modwin_arg $c $mod ds b 4] $modwin(frameoutline)]
    set width [modwin_int [modwin_arg $c $mod ds b 5 2] 2]
    set kind [expr {$shape eq "oval" ? "oval" : "rectangle"}]
    set frame [$c create $kind {*}$rect -fill $fill -outline $outline -width $width -tags [concat $tags frame]]
    $c lower $frame
    set ::modwin_connbase($c) $frame
    lassign $rect x1 y1
    $c create text [expr {$x1 + 2}] [expr {$y1 - 4}] -text $fullpath -anchor sw -fill $modwin(namefg) \
        -font RovuvBold -tags [concat $tags name]
    if {[info exists ds(bgi)]} {
        set img [modwin_icon [modwin_arg $c $mod ds bgi 0]]
        set bgimg [$c create image [expr {$x1 + 4}] [expr {$y1 + 4}] -image $img -anchor nw -tags [concat $tags bgimage]]
        $c raise $bgimg $frame
        set ::modwin_connbase($c) $bgimg
    }
    modwin_set_scrollregion $c
}

#---- connections

# Draws a connection from a gate of srcmod to a gate of destmod (either may
# be the enclosing module); the application computes where the arrow attaches.
proc draw_connection {c gate dispstr srcmod destmod srcidx srcsize destidx destsize} {
    global modwin
    if {![info exists ::modwin_rect($c,$srcmod)] || ![info exists ::modwin_rect($c,$destmod)]} return
    modwin_parse $dispstr ds
    set owner $::modwin_encl($c)
    set mode [modwin_arg $c $owner ds m 0 a]
    set anchors {}
    foreach i {1 2 3 4} {lappend anchors [modwin_arg $c $owner ds m $i -]}
    if {[catch {cvx_inspectorcommand [modwin_window $c] arrowcoords {*}$::modwin_rect($c,$srcmod) \
                    {*}$::modwin_rect($c,$destmod) $srcidx $srcsize $destidx $destsize $mode {*}$anchors} coords]} {
        set coords [cvx_inspectorcommand [modwin_window $c] arrowcoords {*}$::modwin_rect($c,$srcmod) \
                    {*}$::modwin_rect($c,$destmod) $srcidx $srcsize $destidx $destsize a - - - -]
    }
    set color [modwin_color [modwin_arg $c $owner ds o 0] $modwin(conncolor)]
    set width [modwin_int [modwin_arg $c $owner ds o 1 1] 1]
    set line [$c create line {*}$coords -arrow last -arrowshape {8 10 3.5} -fill $color -width $width \
                  -tags [list dx conn $gate from:$srcmod to:$destmod]]
    set ::modwin_connitem($c,$gate) $line
    # over the frame, under the pictures and names of the modules
    $c raise $line $::modwin_connbase($c)
    # two connections in opposite directions between the same modules: each
    # moves a little to its right, so that both are seen
    if {$srcmod ne $destmod} {
        lappend ::modwin_pair($c,$srcmod,$destmod) $line
        if {[info exists ::modwin_pair($c,$destmod,$srcmod)]} {
            modwin_shift_right $c $line 3
            foreach o $::modwin_pair($c,$destmod,$srcmod) {
                if {![info exists ::modwin_shifted($c,$o)]} {
                    modwin_shift_right $c $o 3
                    set ::modwin_shifted($c,$o) 1
                }
            }
            set ::modwin_shifted($c,$line) 1
        }
    }
    if {[info exists ds(t)]} {
        lassign [$c coords $line] lx1 ly1 lx2 ly2
        set text [modwin_arg $c $owner ds t 0]
        set tcolor [modwin_color [modwin_arg $c $owner ds t 2] $modwin(textfg)]
        $c create text [expr {($lx1 + $lx2) / 2.0}] [expr {($ly1 + $ly2) / 2.0 - 2}] -text $text -anchor s \
            -fill $tcolor -font RovuvSmall -tags [list dx conntext $gate]
    }
}

proc modwin_shift_right {c item d} {
    lassign [$c coords $item] x1 y1 x2 y2
    set len [expr {hypot($x2 - $x1, $y2 - $y1)}]
    if {$len == 0} return
    set nx [expr {-($y2 - $y1) / $len * $d}]
    set ny [expr {($x2 - $x1) / $len * $d}]
    $c move $item $nx $ny
}

# The end points of the line of a gate's connection, or "".
proc modwin_conn_coords {c gate} {
    if {![info exists ::modwin_connitem($c,$gate)]} {return ""}
    lrange [$c coords $::modwin_connitem($c,$gate)] 0 3
}

# The module a connection goes to, or "".
proc modwin_conn_dest {c gate} {
    if {![info exists ::modwin_connitem($c,$gate)]} {return ""}
    set to [lsearch -inline -glob [$c gettags $::modwin_connitem($c,$gate)] to:*]
    string range $to 3 end
}

#---- messages

# Draws a message at x y with the given tags: a dot in the colour of its kind
# (or what its display string says) and its name.
proc modwin_draw_message {c msg x y tags} {
    global modwin
    set z 1.0
    modwin_parse [cvx_getobjectfield $msg displayString] ds
    set items {}
    if {[cvx_getsimoption penguin_mode]} {
        set r [expr {6 * $z}]
        lappend items [$c create oval [expr {$x - $r}] [expr {$y - 1.4 * $r}] [expr {$x + $r}] [expr {$y + 1.4 * $r}] \
                           -fill #111827 -outline "" -tags [concat msg $tags]]
        lappend items [$c create oval [expr {$x - 0.6 * $r}] [expr {$y - 0.6 * $r}] [expr {$x + 0.6 * $r}] \
                           [expr {$y + 1.3 * $r}] -fill white -outline "" -tags [concat msg $tags]]
        lappend items [$c create polygon [expr {$x - 0.3 * $r}] [expr {$y - 0.9 * $r}] [expr {$x + 0.3 * $r}] \
                           [expr {$y - 0.9 * $r}] $x [expr {$y - 0.4 * $r}] -fill #f59e0b -tags [concat msg $tags]]
    } elseif {[info exists ds(i)]} {
        set img [modwin_icon [lindex $ds(i) 0] [lindex $ds(i) 1] [lindex $ds(i) 2]]
        lappend items [$c create image $x $y -image $img -tags [concat msg $tags]]
    } else {
        set b [expr {[info exists ds(b)] ? $ds(b) : ""}]
        set w [expr {[modwin_int [lindex $b 0] 10] / 2.0}]
        set h [expr {[modwin_int [lindex $b 1] 10] / 2.0}]
        set shape [expr {[lindex $b 2] eq "rect" ? "rectangle" : "oval"}]
        set color [modwin_message_color $msg [lindex $b 3]]
        lappend items [$c create $shape [expr {$x - $w}] [expr {$y - $h}] [expr {$x + $w}] [expr {$y + $h}] \
                           -fill $color -outline #1f2937 -width 1 -tags [concat msg $tags]]
    }
    set label ""
    if {[cvx_getsimoption animation_msgclassnames]} {
        append label "([cvx_getobjectclassname $msg])"
    }
    if {[cvx_getsimoption animation_msgnames]} {
        append label [cvx_getobjectfullname $msg]
    }
    if {$label ne ""} {
        # labels of messages at the same point (waiting at the end of one
        # connection) stack upwards rather than cover each other
        set key $c,[expr {int($x)}],[expr {int($y)}]
        set below {}
        if {[info exists ::modwin_labelsat($key)]} {
            foreach id $::modwin_labelsat($key) {
                if {[$c type $id] ne ""} {lappend below $id}
            }
        }
        set ly [expr {$y - 4}]
        if {$below ne ""} {
            set ly [expr {[lindex [$c bbox [lindex $below end]] 1] + 1}]
        }
        set t [$c create text [expr {$x + 7}] $ly -text $label -anchor sw -fill #334155 \
                   -font RovuvSmall -tags [concat msgname msglabel $tags]]
        set ::modwin_labelsat($key) [lappend below $t]
        lassign [$c bbox $t] lx1 ly1 lx2 ly2
        $c lower [$c create rectangle $lx1 [expr {$ly1 + 1}] $lx2 [expr {$ly2 - 1}] -fill $modwin(framefill) -outline "" \
                      -tags [concat msgname $tags]] $t
    }
}

# The colour of a message: from its display string, else by its kind.
proc modwin_message_color {msg color} {
    if {$color ne ""} {return [modwin_color $color red]}
    if {![cvx_getsimoption animation_msgcolors]} {return #ef4444}
    set palette {#ef4444 #22c55e #3b82f6 #f8fafc #eab308 #06b6d4 #d946ef #1f2937}
    set kind [cvx_getobjectfield $msg kind]
    if {![string is integer -strict $kind]} {set kind 0}
    lindex $palette [expr {$kind % 8}]
}

# A message on its way along a connection waits at the connection's end.
proc graphmodwin_draw_message_on_gate {c gate msg} {
    set coords [modwin_conn_coords $c $gate]
    if {$coords eq ""} return
    lassign $coords x1 y1 x2 y2
    set len [expr {hypot($x2 - $x1, $y2 - $y1)}]
    # just before the arrow head
    set back [expr {$len > 24 ? 12.0 / $len : 0.5}]
    set x [expr {$x2 - ($x2 - $x1) * $back}]
    set y [expr {$y2 - ($y2 - $y1) * $back}]
    modwin_draw_message $c $msg $x $y [list $msg]
}

# A message sent straight to a module (not along a connection) waits at its top.
proc graphmodwin_draw_message_on_module {c mod msg} {
    if {![info exists ::modwin_rect($c,$mod)]} return
    lassign $::modwin_rect($c,$mod) x1 y1 x2 y2
    modwin_draw_message $c $msg [expr {($x1 + $x2) / 2.0}] $y1 [list $msg]
}

#---- markers, submodule updates, bubbles

proc graphmodwin_draw_nexteventmarker {c mod type} {
    global modwin
    if {![info exists ::modwin_rect($c,$mod)]} return
    lassign $::modwin_rect($c,$mod) x1 y1 x2 y2
    set d 4
    if {$type == 2} {
        $c create rectangle [expr {$x1 - $d}] [expr {$y1 - $d}] [expr {$x2 + $d}] [expr {$y2 + $d}] \
            -outline $modwin(markercolor) -width 2 -tags nexteventmarker
    } else {
        $c create rectangle [expr {$x1 - $d}] [expr {$y1 - $d}] [expr {$x2 + $d}] [expr {$y2 + $d}] \
            -outline $modwin(markercolor) -width 1 -dash {4 3} -tags nexteventmarker
    }
}

# After every event: what changes without a redraw (queue lengths).
proc graphmodwin_update_submod {c mod} {
    if {![info exists ::modwin_q($c,$mod)]} return
    lassign $::modwin_q($c,$mod) q item
    set len [cvx_inspectorcommand [modwin_window $c] getsubmodqlen $mod $q]
    $c itemconfigure $item -text [expr {$len eq "" ? "" : "q:$len"}]
}

# A speech bubble over a submodule; it goes after a while, or when the
# module says something else.
proc graphmodwin_bubble {c mod text} {
    global modwin
    if {![winfo exists $c] || ![info exists ::modwin_rect($c,$mod)]} return
    $c delete "bubble&&$mod"
    lassign $::modwin_rect($c,$mod) x1 y1 x2 y2
    set x [expr {($x1 + $x2) / 2.0}]
    set y [expr {$y1 - 8}]
    set id [incr ::modwin_bubbleid]
    set tags [list bubble $mod bubble$id]
    set t [$c create text $x [expr {$y - 8}] -text $text -anchor s -font RovuvSmall -fill #422006 \
               -width 180 -justify center -tags $tags]
    lassign [$c bbox $t] bx1 by1 bx2 by2
    set bx1 [expr {$bx1 - 6}]; set by1 [expr {$by1 - 3}]
    set bx2 [expr {$bx2 + 6}]; set by2 [expr {$by2 + 3}]
    # a rounded balloon with a tail down to the module
    set r 6
    set points [list [expr {$bx1 + $r}] $by1 [expr {$bx2 - $r}] $by1 $bx2 $by1 $bx2 [expr {$by1 + $r}] \
                    $bx2 [expr {$by2 - $r}] $bx2 $by2 [expr {$bx2 - $r}] $by2 \
                    [expr {$x + 7}] $by2 [expr {$x + 7}] $by2 $x $y $x $y [expr {$x - 2}] $by2 [expr {$x - 2}] $by2 \
                    [expr {$bx1 + $r}] $by2 $bx1 $by2 $bx1 [expr {$by2 - $r}] $bx1 [expr {$by1 + $r}] $bx1 $by1]
    set balloon [$c create polygon $points -smooth 1 -fill $modwin(bubblefill) -outline $modwin(bubbleline) \
                     -tags $tags]
    $c raise $t $balloon
    $c raise bubble
    # a bubble at the edge of the picture: the scrolling area takes it in
    lassign [$c cget -scrollregion] sx1 sy1 sx2 sy2
    if {$sx1 ne "" && ($bx1 < $sx1 || $by1 < $sy1 || $bx2 > $sx2)} {
        $c configure -scrollregion [list [expr {min($sx1, $bx1 - 8)}] [expr {min($sy1, $by1 - 8)}] \
                                        [expr {max($sx2, $bx2 + 8)}] $sy2]
    }
    after [expr {1800 + 40 * [string length $text]}] [list catch [list $c delete bubble$id]]
}

#---- the network's window at start

# Opens the graphical window of the network just set up.
proc open_network_window {} {
    set sys [cvx_object_systemmodule]
    if {$sys eq "ptr0"} return
    if {[catch {cvx_supported_insp_types $sys} types] || [lsearch -exact $types "As Graphics"] < 0} return
    # a huge network would first ask whether to draw it at all: it waits for the user
    if {[llength [cvx_getsubobjectsfilt $sys m {} {} 1002 {}]] > 1001} {
        log_note "The network has more than 1000 modules: its window opens from Inspect > Network."
        return
    }
    set w [cvx_inspect $sys 2]
    if {$w eq "" || ![winfo exists $w]} return
    # beside the main window where the screen has room, else over its log
    update idletasks
    set x [expr {[winfo rootx .] + [winfo width .] + 8}]
    set y [winfo rooty .]
    if {$x + [winfo reqwidth $w] > [winfo screenwidth .]} {
        set x [expr {[winfo rootx .] + max(0, [winfo width .] - [winfo reqwidth $w] - 24)}]
        set y [expr {[winfo rooty .] + 120}]
    }
    wm geometry $w +$x+$y
}

#---- the layout's progress ("show-layouting")

proc layouter_debugDraw_finish {c text} {
    if {![winfo exists $c]} return
    $c delete layoutstep
    $c create text 10 10 -text $text -anchor nw -fill #64748b -font RovuvSmall -tags layoutstep
    $c configure -scrollregion [$c bbox all]
    update idletasks
    after 20
}
