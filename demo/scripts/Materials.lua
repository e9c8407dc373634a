-- Materials of the demo: the engine makes "default" itself when this file defines none.
print("Materials: loaded")
