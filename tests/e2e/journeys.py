"""The journeys of a user's first week, each one test, gathered from the journeys_*.py files beside this one.
A journey is a function named journey_<name> taking the session."""
import glob
import importlib
import os

ALL = {}
for path in sorted(glob.glob(os.path.join(os.path.dirname(os.path.abspath(__file__)), "journeys_*.py"))):
    module = importlib.import_module(os.path.splitext(os.path.basename(path))[0])
    ALL.update({name[len("journey_"):]: f for name, f in vars(module).items()
                if name.startswith("journey_") and callable(f)})
