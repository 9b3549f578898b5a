// The organisation and reference data windows and their logic live here.
