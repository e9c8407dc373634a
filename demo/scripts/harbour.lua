-- The harbour level's own script: run once, the first time the level becomes current.
print("Demo: harbour script ran")
