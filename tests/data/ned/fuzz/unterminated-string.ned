module M {
 display: "never closed\
