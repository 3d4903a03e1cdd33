// placeholder so the library has a source until the object model lands
