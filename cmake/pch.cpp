// Precompiled-header carrier; holds no code.
