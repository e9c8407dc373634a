-- The reef level's own script: run once, the first time the level becomes current.
print("Demo: reef script ran")
