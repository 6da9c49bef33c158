#!/usr/bin/env python3
"""Writes ned/nedelements.h and ned/nedelements.cc from the element table below.

The 51 element classes differ only in their attributes and child kinds, so
they are kept as data here; run this script after changing the table and
commit its output (the build does not run it).
"""
import os
import sys

B = ('banner-comment', 'text', '')
R = ('right-comment', 'text', '\\n')
T = ('trailing-comment', 'text', '\\n')

def t(name, default=''):
    return (name, 'text', default)

def b(name, default='false'):
    return (name, 'bool', default)

def e(name, enum, default=''):
    return (name, 'enum:' + enum, default)

ENUMS = {
    'gatedir': [('input', 'NED_GATEDIR_INPUT', 0), ('output', 'NED_GATEDIR_OUTPUT', 1)],
    'arrowdir': [('left', 'NED_ARROWDIR_LEFT', 0), ('right', 'NED_ARROWDIR_RIGHT', 1)],
    'const': [('bool', 'NED_CONST_BOOL', 0), ('int', 'NED_CONST_INT', 1), ('real', 'NED_CONST_REAL', 2),
              ('string', 'NED_CONST_STRING', 3), ('time', 'NED_CONST_TIME', 4)],
}

EXPR_KINDS = ['operator', 'function', 'param-ref', 'ident', 'const']

# (tag, class, attributes, child kinds)
KINDS = [
    ('ned-files', 'NedFilesNode', [], ['ned-files', 'ned-file']),
    ('ned-file', 'NedFileNode', [t('filename'), t('source-code'), t('preferred-indent', '4'), B],
     ['import', 'channel', 'simple-module', 'compound-module', 'network', 'cplusplus', 'struct-decl',
      'class-decl', 'message-decl', 'enum-decl', 'enum', 'message', 'class', 'struct']),
    ('import', 'ImportNode', [B, R], ['imported-file']),
    ('imported-file', 'ImportedFileNode', [t('filename'), B, R], []),
    ('channel', 'ChannelNode', [t('name'), t('source-code'), B, R, T], ['channel-attr', 'display-string']),
    ('channel-attr', 'ChannelAttrNode', [t('name'), t('value'), B, R], ['expression']),
    ('network', 'NetworkNode', [t('name'), t('type-name'), t('source-code'), B, R, T], ['substmachines', 'substparams']),
    ('simple-module', 'SimpleModuleNode', [t('name'), t('source-code'), B, R, T],
     ['machines', 'params', 'gates', 'display-string']),
    ('compound-module', 'CompoundModuleNode', [t('name'), t('source-code'), B, R, T],
     ['machines', 'params', 'gates', 'submodules', 'connections', 'display-string']),
    ('params', 'ParamsNode', [B, R], ['param']),
    ('param', 'ParamNode', [t('name'), t('data-type', 'numeric'), B, R], []),
    ('gates', 'GatesNode', [B, R], ['gate']),
    ('gate', 'GateNode', [t('name'), e('direction', 'gatedir'), b('is-vector'), B, R], []),
    ('machines', 'MachinesNode', [B, R], ['machine']),
    ('machine', 'MachineNode', [t('name'), B, R], []),
    ('submodules', 'SubmodulesNode', [B, R], ['submodule']),
    ('submodule', 'SubmoduleNode', [t('name'), t('type-name'), t('like-param'), t('vector-size'), B, R],
     ['expression', 'substmachines', 'substparams', 'gatesizes', 'display-string']),
    ('substparams', 'SubstparamsNode', [t('condition'), B, R], ['expression', 'substparam']),
    ('substparam', 'SubstparamNode', [t('name'), t('value'), B, R], ['expression']),
    ('gatesizes', 'GatesizesNode', [t('condition'), B, R], ['expression', 'gatesize']),
    ('gatesize', 'GatesizeNode', [t('name'), t('vector-size'), B, R], ['expression']),
    ('substmachines', 'SubstmachinesNode', [t('condition'), B, R], ['expression', 'substmachine']),
    ('substmachine', 'SubstmachineNode', [t('name'), B, R], []),
    ('connections', 'ConnectionsNode', [b('check-unconnected', 'true'), B, R], ['connection', 'for-loop']),
    ('connection', 'ConnectionNode',
     [t('condition'), t('src-module'), t('src-module-index'), t('src-gate'), b('src-gate-plusplus'),
      t('src-gate-index'), t('dest-module'), t('dest-module-index'), t('dest-gate'), b('dest-gate-plusplus'),
      t('dest-gate-index'), e('arrow-direction', 'arrowdir', 'right'), B, R],
     ['expression', 'conn-attr', 'display-string']),
    ('conn-attr', 'ConnAttrNode', [t('name'), t('value'), t('right-comment')], ['expression']),
    ('for-loop', 'ForLoopNode', [B, R, T], ['loop-var', 'connection']),
    ('loop-var', 'LoopVarNode', [t('param-name'), t('from-value'), t('to-value'), B, R], ['expression']),
    ('display-string', 'DisplayStringNode', [t('value'), B, R], []),
    ('expression', 'ExpressionNode', [t('target')], EXPR_KINDS),
    ('operator', 'OperatorNode', [t('name')], EXPR_KINDS),
    ('function', 'FunctionNode', [t('name')], EXPR_KINDS),
    ('param-ref', 'ParamRefNode', [t('module'), t('module-index'), t('param-name'), t('param-index'),
                                   b('is-ref'), b('is-ancestor')], ['expression']),
    ('ident', 'IdentNode', [t('name')], []),
    ('const', 'ConstNode', [e('type', 'const'), t('text'), t('value')], []),
    ('cplusplus', 'CplusplusNode', [t('body'), B, R, T], []),
    ('struct-decl', 'StructDeclNode', [t('name'), B, R, T], []),
    ('class-decl', 'ClassDeclNode', [t('name'), b('is-cobject'), B, R, T], []),
    ('message-decl', 'MessageDeclNode', [t('name'), B, R, T], []),
    ('enum-decl', 'EnumDeclNode', [t('name'), B, R, T], []),
    ('enum', 'EnumNode', [t('name'), t('extends-name'), t('source-code'), B, R, T], ['enum-fields']),
    ('enum-fields', 'EnumFieldsNode', [B, R], ['enum-field']),
    ('enum-field', 'EnumFieldNode', [t('name'), t('value'), B, R], []),
    ('message', 'MessageNode', [t('name'), t('extends-name'), t('source-code'), B, R, T], ['properties', 'fields']),
    ('class', 'ClassNode', [t('name'), t('extends-name'), t('source-code'), B, R, T], ['properties', 'fields']),
    ('struct', 'StructNode', [t('name'), t('extends-name'), t('source-code'), B, R, T], ['properties', 'fields']),
    ('fields', 'FieldsNode', [B, R], ['field']),
    ('field', 'FieldNode', [t('name'), t('data-type'), b('is-abstract'), b('is-readonly'), b('is-vector'),
                            t('vector-size'), t('enum-name'), t('default-value'), B, R], []),
    ('properties', 'PropertiesNode', [B, R], ['property']),
    ('property', 'PropertyNode', [t('name'), t('value'), B, R], []),
    ('unknown', 'UnknownNode', [t('element')], []),
]
assert len(KINDS) == 51

CLASS_OF = {k[0]: k[1] for k in KINDS}

def camel(name):
    parts = name.split('-')
    return parts[0] + ''.join(p[:1].upper() + p[1:] for p in parts[1:])

def cap(name):
    c = camel(name)
    return c[:1].upper() + c[1:]

def kindname(cls):
    return cls[:-4]  # without "Node"

def tagconst(tag):
    return 'NED_' + tag.upper().replace('-', '_')

def member(name):
    return camel(name) + '_'

def header():
    out = []
    w = out.append
    w('// The 51 element kinds of a NED document tree, each with typed access to its')
    w('// attributes. Generated by scripts/gen-nedelements.py from its table; edit it there.')
    w('#ifndef CORVEX_NED_NEDELEMENTS_H')
    w('#define CORVEX_NED_NEDELEMENTS_H')
    w('')
    w('#include <string>')
    w('')
    w('#include "ned/nedelement.h"')
    w('')
    w('// Tag codes, in the order of the kind table.')
    w('enum NEDElementCode {')
    for i, k in enumerate(KINDS):
        w('    %s = %d,' % (tagconst(k[0]), i))
    w('    NED_NUM_ELEMENT_KINDS = %d' % len(KINDS))
    w('};')
    w('')
    for en, vals in ENUMS.items():
        w('enum {')
        for word, const, num in vals:
            w('    %s = %d,' % (const, num))
        w('};')
    w('')
    for tag, cls, attrs, children in KINDS:
        w('class %s;' % cls)
    w('')
    for code, (tag, cls, attrs, children) in enumerate(KINDS):
        w('/**')
        w(' * The `%s` element.' % tag)
        w(' */')
        w('class %s : public NEDElement' % cls)
        w('{')
        w('  private:')
        for a in attrs:
            kind = a[1]
            ty = 'std::string' if kind == 'text' else ('bool' if kind == 'bool' else 'int')
            init = '' if kind == 'text' else (' = false' if kind == 'bool' else ' = -1')
            w('    %s %s%s;' % (ty, member(a[0]), init))
        w('')
        w('  public:')
        w('    using NEDElement::attribute;')
        w('    using NEDElement::setAttribute;')
        w('    using NEDElement::attributeDefault;')
        w('')
        w('    %s();' % cls)
        w('    %s(NEDElement *parent);' % cls)
        w('    const char *tagName() const override { return "%s"; }' % tag)
        w('    int tagCode() const override { return %s; }' % tagconst(tag))
        w('    int numAttributes() const override { return %d; }' % len(attrs))
        w('    const char *attributeName(int index) const override;')
        w('    const char *attribute(int index) const override;')
        w('    void setAttribute(int index, const char *value) override;')
        w('    const char *attributeDefault(int index) const override;')
        w('')
        for a in attrs:
            name, kind = a[0], a[1]
            if kind == 'text':
                w('    const char *%s() const { return %s.c_str(); }' % (camel(name), member(name)))
                w('    void set%s(const char *val) { %s = val ? val : ""; }' % (cap(name), member(name)))
            elif kind == 'bool':
                w('    bool %s() const { return %s; }' % (camel(name), member(name)))
                w('    void set%s(bool val) { %s = val; }' % (cap(name), member(name)))
            else:
                w('    int %s() const { return %s; }' % (camel(name), member(name)))
                w('    void set%s(int val) { %s = val; }' % (cap(name), member(name)))
        if attrs:
            w('')
        w('    %s *next%sSibling() const;' % (cls, kindname(cls)))
        for c in children:
            ccls = CLASS_OF[c]
            w('    %s *first%sChild() const;' % (ccls, kindname(ccls)))
        w('};')
        w('')
    w('#endif')
    return '\n'.join(out) + '\n'

def cstr(s):
    return '"' + s + '"'

def source():
    out = []
    w = out.append
    w('// Generated by scripts/gen-nedelements.py from its table; edit it there.')
    w('#include "ned/nedelements.h"')
    w('')
    for en, vals in ENUMS.items():
        w('static const char *const %s_words[] = {%s};' % (en, ', '.join(cstr(v[0]) for v in vals)))
        w('static const int %s_codes[] = {%s};' % (en, ', '.join(v[1] for v in vals)))
        w('static const int %s_n = %d;' % (en, len(vals)))
        w('')
    for code, (tag, cls, attrs, children) in enumerate(KINDS):
        kname = kindname(cls)
        w('// ---- %s' % tag)
        w('')
        w('%s::%s()' % (cls, cls))
        w('{')
        w('    applyDefaults();')
        w('}')
        w('')
        w('%s::%s(NEDElement *parent)' % (cls, cls))
        w('{')
        w('    applyDefaults();')
        w('    parent->appendChild(this);')
        w('}')
        w('')
        w('const char *%s::attributeName(int index) const' % cls)
        w('{')
        if attrs:
            w('    static const char *const names[] = {%s};' % ', '.join(cstr(a[0]) for a in attrs))
            w('    return index >= 0 && index < %d ? names[index] : nullptr;' % len(attrs))
        else:
            w('    return nullptr;')
        w('}')
        w('')
        w('const char *%s::attribute(int index) const' % cls)
        w('{')
        if attrs:
            w('    switch (index) {')
            for i, a in enumerate(attrs):
                name, kind = a[0], a[1]
                if kind == 'text':
                    w('        case %d: return %s.c_str();' % (i, member(name)))
                elif kind == 'bool':
                    w('        case %d: return boolToString(%s);' % (i, member(name)))
                else:
                    en = kind.split(':')[1]
                    w('        case %d: return %s < 0 ? "" : enumToString(%s, %s_words, %s_codes, %s_n);'
                      % (i, member(name), member(name), en, en, en))
            w('        default: return nullptr;')
            w('    }')
        else:
            w('    return nullptr;')
        w('}')
        w('')
        w('void %s::setAttribute(int index, const char *value)' % cls)
        w('{')
        if attrs:
            w('    switch (index) {')
            for i, a in enumerate(attrs):
                name, kind = a[0], a[1]
                if kind == 'text':
                    w('        case %d: %s = value ? value : ""; break;' % (i, member(name)))
                elif kind == 'bool':
                    w('        case %d: %s = stringToBool(value); break;' % (i, member(name)))
                else:
                    en = kind.split(':')[1]
                    w('        case %d: %s = stringToEnum(value, %s_words, %s_codes, %s_n); break;'
                      % (i, member(name), en, en, en))
            w('        default: break;')
            w('    }')
        else:
            w('    (void)index;')
            w('    (void)value;')
        w('}')
        w('')
        w('const char *%s::attributeDefault(int index) const' % cls)
        w('{')
        if attrs:
            w('    static const char *const defaults[] = {%s};' % ', '.join(cstr(a[2]) for a in attrs))
            w('    return index >= 0 && index < %d ? defaults[index] : nullptr;' % len(attrs))
        else:
            w('    return nullptr;')
        w('}')
        w('')
        w('%s *%s::next%sSibling() const' % (cls, cls, kname))
        w('{')
        w('    return static_cast<%s *>(nextSiblingWithTag(%s));' % (cls, tagconst(tag)))
        w('}')
        w('')
        for c in children:
            ccls = CLASS_OF[c]
            w('%s *%s::first%sChild() const' % (ccls, cls, kindname(ccls)))
            w('{')
            w('    return static_cast<%s *>(firstChildWithTag(%s));' % (ccls, tagconst(c)))
            w('}')
            w('')
    return '\n'.join(out)

def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..')
    with open(os.path.join(root, 'ned', 'nedelements.h'), 'w') as f:
        f.write(header())
    with open(os.path.join(root, 'ned', 'nedelements.cc'), 'w') as f:
        f.write(source())
    return 0

if __name__ == '__main__':
    sys.exit(main())
