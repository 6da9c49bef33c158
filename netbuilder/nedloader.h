// Loading NED files at run time: the file is parsed and validated, then its
// simple modules, compound modules, networks and channels are registered
// with the kernel (replacing registrations of the same name).
#ifndef CORVEX_NETBUILDER_NEDLOADER_H
#define CORVEX_NETBUILDER_NEDLOADER_H

class cModuleInterface;
class NEDElement;

// Loads one NED file. A file with errors registers nothing: it is parsed,
// validated and checked whole before the first registration is made.
void cvxLoadNedFile(const char *filename);

// The module interface declared by a simple-module or compound-module element.
cModuleInterface *cvxCreateModuleInterface(NEDElement *modulenode);

#endif
