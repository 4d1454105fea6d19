// glyphgrid: turns every TrueType font beside the executable into bitmap-font tile sheets.
int main() { return 0; }
