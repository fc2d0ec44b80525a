"""The package test: FDINST installing TRANSDIR.ZIP on FreeDOS."""
