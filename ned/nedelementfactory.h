// Creates NED elements by tag name or tag code, for readers that learn the
// kind of an element only at run time.
#ifndef CORVEX_NED_NEDELEMENTFACTORY_H
#define CORVEX_NED_NEDELEMENTFACTORY_H

class NEDElement;

/**
 * One shared instance, created on first use and kept for the life of the
 * process. Unknown names and codes throw a NEDException (by pointer).
 */
class NEDElementFactory
{
  private:
    NEDElementFactory() {}

  public:
    static NEDElementFactory *instance();
    NEDElement *createElement(const char *tagname);
    NEDElement *createElement(int tagcode);
};

#endif
