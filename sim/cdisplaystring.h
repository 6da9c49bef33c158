// Display strings: structured text ("p=10,20;i=block/queue") telling the
// graphical environment how to draw a module, its background or a connection.
#ifndef CORVEX_SIM_CDISPLAYSTRING_H
#define CORVEX_SIM_CDISPLAYSTRING_H

class cModule;
class cGate;

/**
 * A list of named tags, each with up to 16 string arguments. The kernel never
 * interprets tag names. Changes to a string that belongs to a module or gate
 * are reported to the environment so that the GUI can redraw.
 *
 * Names and arguments produced by parse() point into one shared parse
 * buffer; those set later through the editing operations are individual heap
 * copies. isInBuffer() tells them apart when something is released.
 *
 * parse() keeps the text and splits it into tags only when a tag, or the
 * normal text form, is first asked for: most modules of a large network are
 * never drawn, and a parsed tag takes 144 bytes.
 */
class cDisplayString
{
  public:
    enum { MAXARGS = 16 };

    /**
     * Immutable display string text with a use count, for owners that keep
     * the text they were given until a cDisplayString is asked for: a vector
     * of modules set from one NED line then holds one copy of it. share()
     * returns the last shared text again when it is the same.
     */
    class SharedText
    {
      private:
        int refs;
        char text[1];  // the text follows, terminated

        static SharedText *last;

      public:
        // A reference to a shared text equal to s (null counts as "").
        static SharedText *share(const char *s);
        // Gives the reference back; the last one frees the text.
        void release();
        const char *str() const { return text; }
    };

  private:
    struct Tag {
        char *name;
        int numargs;
        char *args[MAXARGS];  // null: empty argument
    };

    enum Role { NONE = 0, CONNECTION = 1, MODULE = 2, MODULE_BACKGROUND = 3 };

    char *buffer = nullptr;     // unescaped text of the last parse, separators turned into NULs
    char *bufferend = nullptr;  // one past the last byte of buffer
    Tag *tags = nullptr;
    int numtags = 0;
    int tagcapacity = 0;

    // text form; rebuilt lazily after changes, so it is logically const
    mutable char *text = nullptr;  // null means empty
    mutable bool needsassemble = false;
    // text holds what parse() was given, not yet split into tags
    mutable bool needsparse = false;

    void *object = nullptr;
    int role = NONE;

    bool isInBuffer(const char *s) const { return s && s >= buffer && s < bufferend; }
    void releaseString(char *s);
    void releaseTag(Tag &tag);
    void clearTags();
    bool doParse();
    void ensureParsed() const
    {
        if (needsparse)
            const_cast<cDisplayString *>(this)->parsePending();
    }
    void parsePending();
    static bool argumentsFit(const char *s);
    void assemble() const;
    void changed();
    int findTag(const char *name) const;
    void growTagArray(int mincapacity);

  public:
    cDisplayString() {}
    explicit cDisplayString(const char *s);
    // The copy has no role; it only takes over the content.
    cDisplayString(const cDisplayString &ds);
    ~cDisplayString();
    cDisplayString &operator=(const cDisplayString &ds);
    cDisplayString &operator=(const char *s);

    // Replaces the whole content; false when some tag had more than 16 arguments (the rest are dropped).
    bool parse(const char *s);
    // The text form in normal (re-escaped) form; "" when empty.
    const char *getString() const;
    operator const char *() const { return getString(); }

    int getNumTags() const
    {
        ensureParsed();
        return numtags;
    }
    const char *getTagName(int tagindex) const;
    bool existsTag(const char *tagname) const { return findTag(tagname) >= 0; }
    int getNumArgs(int tagindex) const;
    int getNumArgs(const char *tagname) const { return getNumArgs(findTag(tagname)); }
    // Never null: "" for a missing tag or argument and for an empty one.
    const char *getTagArg(int tagindex, int index) const;
    const char *getTagArg(const char *tagname, int index) const { return getTagArg(findTag(tagname), index); }

    bool setTagArg(int tagindex, int index, const char *value);
    // Creates a missing tag at the front first.
    bool setTagArg(const char *tagname, int index, const char *value);
    bool setTagArg(const char *tagname, int index, long value);
    // Index of the tag of that name, inserted (with no arguments) at atindex when missing.
    int insertTag(const char *tagname, int atindex = 0);
    bool removeTag(int tagindex);
    bool removeTag(const char *tagname) { return removeTag(findTag(tagname)); }

    void setRoleToConnection(cGate *gate) { object = gate; role = CONNECTION; }
    void setRoleToModule(cModule *mod) { object = mod; role = MODULE; }
    void setRoleToModuleBackground(cModule *mod) { object = mod; role = MODULE_BACKGROUND; }
};

#endif
